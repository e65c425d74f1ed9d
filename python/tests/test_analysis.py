import warnings

import numpy as np
import pytest

import ameq

rng = np.random.default_rng(22)


def test_interpolated_flat_measurement_is_a_pulse():
    freq = np.array([20.0, 1000.0, 20000.0])
    ir = ameq.fdInterpolateMeasure(freq, np.full(3, -6.0), np.zeros(3), 1024, 48000)
    assert ir.shape == (1024,)
    spectrum = ameq.fdMagndB(ameq.rFFT(ir))
    band = (np.arange(513) * 48000 / 1024 > 30) & (np.arange(513) * 48000 / 1024 < 15000)
    np.testing.assert_allclose(spectrum[band], spectrum[band].mean(), atol=1e-6)  # flat in band
    assert abs(spectrum[band].mean()) < 0.5  # levelled near 0 dB
    assert ameq.FindPeakIdx(ir) == 0


def test_normalize_is_one_shift_that_centres_the_top_20_db():
    curve = np.concatenate([rng.uniform(-3, 3, 200) + 40, np.full(20, -30.0)])
    out = ameq.fdNormalizeMagn(curve)
    shift = out - curve
    np.testing.assert_allclose(shift, shift[0], atol=1e-12)
    assert abs(np.mean(out[:200])) < 5.1
    assert ameq.fdNormalizeMagn(curve).tobytes() == out.tobytes()
    quiet = np.full(5, -300.0)  # nothing within 220 dB of 0 dB: unchanged, not an error
    np.testing.assert_array_equal(ameq.fdNormalizeMagn(quiet), quiet)
    np.testing.assert_array_equal(ameq.fdNormalizeMagn([np.nan, 1.0])[0:1], [np.nan])
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # the package's own checks warn of nothing
        np.testing.assert_array_equal(ameq.fdNormalizeMagn([np.inf, 0.0]), [np.inf, 0.0])


def test_mixing_time_of_a_decay_that_turns_into_noise():
    fs = 48000
    t = np.arange(fs // 2)
    ir = rng.standard_normal(t.size) * np.exp(-t / 4000.0)
    ir[:480] = 0
    ir[480] = 50.0  # direct sound, then sparse early reflections before the diffuse tail
    for k in range(481, 480 + 40 * 48, 97):
        ir[k] += 20.0
    ms = ameq.MixingTimeMs(ir, 10, fs)
    assert 10 <= ms <= 60


def test_segmented_target_tilts_its_segment_and_shifts_above():
    freq = np.geomspace(20, 20000, 300)
    freq[0] = 0.0
    target = np.zeros(300)
    out = ameq.fdSegmentedTarget([1000.0], [4000.0], [-3.0], freq, target)
    inside = (freq >= 1000) & (freq < 4000)
    assert np.all(out[freq < 1000] == 0)
    drop = np.log10(freq[inside][-1] / freq[np.argmax(inside) - 1]) * 3.32193 * -3.0
    assert out[inside][-1] == pytest.approx(drop)
    np.testing.assert_allclose(out[freq >= 4000], out[inside][-1])
    np.testing.assert_array_equal(ameq.fdSegmentedTarget([], [], [], [0.0], [2.0]), [2.0])
