"""Bells in standard form: the peaking section an equaliser designs, and grid bells turned into it."""
import numpy as np
import pytest
from scipy import signal

import ameq
from test_autoeq import applied_level


def analogue_peaking(fc, gain_db, q, fs):
    """The standard peaking prototype (s^2 + s*A/Q + 1)/(s^2 + s/(A*Q) + 1), pre-warped to fc and
    taken through scipy's bilinear transform: an oracle independent of the package's formulas."""
    a = 10 ** (gain_db / 40)
    w0 = 2 * fs * np.tan(np.pi * fc / fs)
    b, den = signal.bilinear([1, a * w0 / q, w0 ** 2], [1, w0 / (a * q), w0 ** 2], fs)
    return b / den[0], den / den[0]


SECTIONS = [(1000, 6.0, 1.0, 48000), (459.4, -9.5, 4.3, 44100), (35, 12.0, 0.3, 44100),
            (15000, -3.0, 8.0, 96000), (20000, 2.5, 0.7, 44100)]


@pytest.mark.parametrize("fc,gain_db,q,fs", SECTIONS)
def test_peaking_section_is_the_bilinear_standard_prototype(fc, gain_db, q, fs):
    b, a = ameq.peaking_coeffs(fc, gain_db, q, fs)
    b_ref, a_ref = analogue_peaking(fc, gain_db, q, fs)
    np.testing.assert_allclose(b, b_ref, rtol=0, atol=1e-12)
    np.testing.assert_allclose(a, a_ref, rtol=0, atol=1e-12)
    f = np.geomspace(10, fs / 2 * 0.999, 400)
    _, h = signal.freqz(b_ref, a_ref, worN=f, fs=fs)
    level = ameq.peaking_level_db(fc, gain_db, q, fs, f)
    np.testing.assert_allclose(level, 20 * np.log10(np.abs(h)), atol=1e-9)
    assert ameq.peaking_level_db(fc, gain_db, q, fs, [fc])[0] == pytest.approx(gain_db, abs=1e-9)


# (freqHz, gainIdx, qIdx): boosts and cuts, broad and narrow, low and high
GRID_BELLS = [(80, 0, 0), (250, 10, 31), (1000, 29, 16), (1000, 31, 60), (3000, 42, 100),
              (12000, 60, 16), (61, 48, 45), (40, 40, 30)]


@pytest.mark.parametrize("fs", [48000, 96000])
def test_grid_bells_in_standard_form_have_the_library_level(fs):
    bins = np.arange(1, 8193) * fs / 16384
    for bell in GRID_BELLS:
        fc, gain_db, q = ameq.grid_to_standard(*bell, fs)
        assert gain_db == ameq.GAIN_DB_GRID[bell[1]]
        expect_fc = bell[0] if fs == 48000 else bell[0] * fs / ameq.bellDesignRate(bell[0])
        assert fc == pytest.approx(expect_fc, rel=1e-12)
        # the four-decimal linear gains of the grid leave at most 0.0004 dB between the two
        np.testing.assert_allclose(ameq.peaking_level_db(fc, gain_db, q, fs, bins),
                                   applied_level(*bell, fs, bins), atol=4e-4)
    fc, gain_db, q = ameq.grid_to_standard(*map(np.array, zip(*GRID_BELLS)), fs)
    assert fc.shape == gain_db.shape == q.shape == (len(GRID_BELLS),)
    assert [ameq.grid_to_standard(*b, fs) for b in GRID_BELLS] == list(zip(fc, gain_db, q))


def test_standard_q_of_a_grid_bell():
    # a 6 dB boost at grid Q 1 is designed with Qe 1.402197; the standard Q is Qe/10^(6/40)
    assert ameq.grid_to_standard(1000, 42, 16) == (1000.0, 6.0, pytest.approx(1.402197 / 10 ** 0.15, rel=1e-6))
    # a cut and the boost of the same size share their Q
    assert ameq.grid_to_standard(500, 18, 40)[2] == ameq.grid_to_standard(500, 42, 40)[2]
