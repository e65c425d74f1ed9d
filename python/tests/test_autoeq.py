import numpy as np
import pytest
from scipy import signal

import ameq

FS = 48000
NFFT = 4096
freq = np.arange(NFFT // 2 + 1) * FS / NFFT
w = 2 * np.pi * freq / FS
phi = np.sin(w / 2) ** 2
trig = np.stack([np.cos(w), np.cos(2 * w), np.sin(w), np.sin(2 * w)], axis=1)


def effective_q(gain_db, q):
    """The gain-dependent Q scaling of the bell design, as an independent oracle."""
    g = abs(gain_db)
    p = (1.9799 - 0.19327634 * (g - 3.011) + 0.01610636 * (g - 3.011) * (g - 6)
         - 0.00052378412 * (g - 3.011) * (g - 6) * (g - 9)
         - 0.000032736507 * (g - 3.011) * (g - 6) * (g - 9) * (g - 12))
    return min(p, 1.9799) * q


def peaking_section(f0, gain_db, q, fs):
    """The standard peaking section: s-domain prototype, pre-warped, bilinear transform."""
    v = round(10 ** (abs(gain_db) / 20), 4)
    w0 = 2 * fs * np.tan(np.pi * f0 / fs)
    qe = effective_q(gain_db, q)
    num, den = [1, v * w0 / qe, w0 ** 2], [1, w0 / qe, w0 ** 2]
    if gain_db < 0:
        num, den = den, num
    return signal.bilinear(num, den, fs)


# (freqHz, gainIdx, qIdx, gain dB, Q): Q index 16 is Q 1, 31 is Q 2.4
BELLS = [(1000, 42, 16, 6.0, 1.0), (250, 10, 31, -10.0, 2.4), (8000, 60, 16, 15.0, 1.0)]


def applied_level(f0, gi, qi, fs=FS, bins=freq):
    """The level of a grid bell at the frequencies bins, through the library's bell application."""
    w = 2 * np.pi * bins / fs
    t = np.stack([np.cos(w), np.cos(2 * w), np.sin(w), np.sin(2 * w)], axis=1)
    corr, _ = ameq.fdAeqIirApplyBell(np.zeros(bins.size), np.sin(w / 2) ** 2, t, f0, gi, qi,
                                     np.zeros(bins.size), fs, any_rate=True)
    return -corr


def test_published_grids_are_the_ones_the_library_designs_with():
    assert ameq.Q_GRID.size == ameq.Q_GRID_SIZE == ameq.Q_IDX_MAX + 1
    assert ameq.GAIN_DB_GRID.size == ameq.GAIN_LIN_GRID.size == ameq.GAIN_IDX_MAX + 1
    assert ameq.GAIN_DB_GRID[ameq.GAIN_IDX_FLAT] == 0 and np.all(np.diff(ameq.Q_GRID) > 0)
    np.testing.assert_array_equal(ameq.GAIN_LIN_GRID, np.round(10 ** (ameq.GAIN_DB_GRID / 20), 4))
    for qi, q in enumerate(ameq.Q_GRID):
        _, h = signal.freqz(*peaking_section(3000, 6.0, q, FS), worN=freq, fs=FS)
        np.testing.assert_allclose(applied_level(3000, 42, qi), 20 * np.log10(np.abs(h)), atol=1e-9)
    for gi, gdb in enumerate(ameq.GAIN_DB_GRID):
        _, h = signal.freqz(*peaking_section(3000, gdb, 1.0, FS), worN=freq, fs=FS)
        np.testing.assert_allclose(applied_level(3000, gi, 16), 20 * np.log10(np.abs(h)), atol=1e-9)


def test_published_design_rules():
    assert ameq.effectiveBellQ(42, 1.0) == pytest.approx(1.402197, abs=1e-6)
    assert ameq.effectiveBellQ(34, 2.0) == 2 * 1.9799
    for gi, gdb in enumerate(ameq.GAIN_DB_GRID):
        assert ameq.effectiveBellQ(gi, 3.0) == pytest.approx(effective_q(gdb, 3.0), rel=1e-15)
    assert [ameq.bellDesignRate(f) for f in (20, 30, 40, 61, 1000)] == [88000, 91000, 93000, 96000, 96000]
    assert ameq.bellDesignRate(60) == pytest.approx(95000, abs=1)
    # at any rate but the native one a bell lands at freqHz*fs/bellDesignRate(freqHz)
    fs = 44100
    bins = np.arange(NFFT // 2 + 1) * fs / NFFT
    level = applied_level(1000, 50, 60, fs, bins)
    expect = 1000 * fs / ameq.bellDesignRate(1000)
    assert abs(bins[np.argmax(level)] - expect) < fs / NFFT
    assert ameq.BELL_NATIVE_RATE == FS


@pytest.mark.parametrize("f0,gi,qi,gdb,q", BELLS)
def test_applied_bell_is_the_standard_peaking_section(f0, gi, qi, gdb, q):
    b, a = peaking_section(f0, gdb, q, FS)
    _, h = signal.freqz(b, a, worN=freq, fs=FS)
    corr, phase = ameq.fdAeqIirApplyBell(np.zeros(freq.size), phi, trig, f0, gi, qi,
                                         np.zeros(freq.size), FS)
    np.testing.assert_allclose(-corr, 20 * np.log10(np.abs(h)), atol=1e-9)
    np.testing.assert_allclose(phase, np.angle(h), atol=1e-10)


@pytest.mark.parametrize("f0,gi,qi,gdb,q", BELLS)
def test_bell_filtering_is_lfilter_of_the_section(f0, gi, qi, gdb, q):
    x = np.random.default_rng(20).standard_normal(2000)
    b, a = peaking_section(f0, gdb, q, FS)
    np.testing.assert_allclose(ameq.tdIirBellFiltering([f0], [gi], [qi], x, FS),
                               signal.lfilter(b, a, x), atol=1e-10 * np.abs(x).max())


def test_flat_bell_passes_and_boost_then_mirrored_cut_restores():
    x = np.random.default_rng(21).standard_normal(1000)
    np.testing.assert_allclose(ameq.tdIirBellFiltering([1000], [30], [16], x, FS), x, atol=1e-12)
    y = ameq.tdIirBellFiltering([1000, 1000], [50, 10], [40, 40], x, 44100, any_rate=True)
    np.testing.assert_allclose(y, x, atol=1e-9)
    corr, phase = ameq.fdAeqIirApplyBell(np.ones(freq.size), phi, trig, 500, 50, 40,
                                         np.zeros(freq.size), FS)
    corr, phase = ameq.fdAeqIirApplyBell(corr, phi, trig.reshape(-1), 500, 10, 40, phase, FS)
    np.testing.assert_allclose(corr, 1.0, atol=1e-9)
    np.testing.assert_allclose(phase, 0.0, atol=1e-9)


def test_display_bell_curve():
    out = ameq.fdBellMagndB(1000.0, 6.0, 1.0, [123.0, 1000.0, 2000.0])
    assert out[0] == 0 and out[1] == 6.0 and out[2] == pytest.approx(6.0 / 3.25)


def test_search_finds_the_dip_and_the_best_q_reduces_the_error():
    b, a = peaking_section(2000, -8.0, 2.4, FS)
    _, h = signal.freqz(b, a, worN=freq, fs=FS)
    corr = -20 * np.log10(np.abs(h))  # a boost of 8 dB wanted around 2 kHz
    runs, peak, centre = ameq.fdAeqIirFindBellFreq(freq, corr)
    assert runs == 1
    assert freq[peak] == pytest.approx(2000, abs=FS / NFFT)
    assert 1500 < freq[centre] < 2500
    score, qi = ameq.fdAeqIirFindBellQ(peak, corr, phi, 2000, 46, 100, FS)
    assert score > 0 and qi == 31  # the Q index of the section that made the dip
    left, _ = ameq.fdAeqIirApplyBell(corr, phi, trig, 2000, 46, qi, np.zeros(freq.size), FS)
    assert np.sum(left ** 2) < 0.01 * np.sum(corr ** 2)
    assert ameq.fdAeqIirFindBellFreq(freq, np.zeros(freq.size)) == (0, None, None)


def test_weight_window_and_notch():
    lf = ameq.FreqLog(freq)
    win = ameq.fdAeqCorrUpdateCurve(lf, 100.0, 10000.0, 0.0, 1.0, 1.0)
    assert np.all(win[(freq > 0) & (freq < 50)] == 0) and np.all(win[(freq > 100) & (freq < 10000)] == 1)
    assert np.all(win[freq > 20000] == 0)
    notched = ameq.fdAeqCorrUpdateCurve(lf, 1000.0, 0.0, 0.25, 1.0, 0.0, notch=True, weight=win)
    k = np.argmin(np.abs(freq - 1000))
    assert notched[k] == pytest.approx(0.25, abs=0.01) and notched[k] < win[k]
    assert np.all(notched <= win) and np.all(win[(freq > 100) & (freq < 10000)] == 1)


def test_fir_cut_of_a_flat_response():
    bins = NFFT // 2 + 1
    lead, fir, outDb, outPhase = ameq.fdAeqFirCut(np.zeros(bins), None, 256, ameq.FIR_CUT_HALF)
    assert lead == 128 and fir.shape == (256,) and outDb.shape == outPhase.shape == (bins,)
    expect = np.zeros(256)
    expect[128] = 1.0
    np.testing.assert_allclose(fir, expect, atol=1e-12)
    np.testing.assert_allclose(outDb, 0.0, atol=1e-9)
    lead, fir, outDb, _ = ameq.fdAeqFirCut(np.zeros(bins), None, 64, ameq.FIR_CUT_MIN_PHASE)
    assert lead == 0 and fir[0] == pytest.approx(1 + 1e-5)


x_rate = np.random.default_rng(22).standard_normal(256)
# (fs, bell centres): the rates the library designs bells for, and the ones it silently moves
DESIGNED = [(48000, [20, 1000, 23000]), (96000, [61, 1000, 47000])]
MOVED = [(44100, [1000]), (88200, [1000]), (96000, [1000, 60]), (192000, [1000]), (8000, [100])]
RATE_CALLS = {
    "tdIirBellFiltering": lambda f, fs, **kw: ameq.tdIirBellFiltering(
        f, [40] * len(f), [16] * len(f), x_rate, fs, **kw),
    "fdAeqIirFindBellQ": lambda f, fs, **kw: [ameq.fdAeqIirFindBellQ(
        5, h_rate, h_rate, fi, 40, 10, fs, **kw) for fi in f],
    "fdAeqIirApplyBell": lambda f, fs, **kw: [ameq.fdAeqIirApplyBell(
        h_rate, h_rate, np.ones(40), fi, 40, 16, h_rate, fs, **kw) for fi in f],
}
h_rate = np.full(10, 0.25)


@pytest.mark.parametrize("name", sorted(RATE_CALLS))
def test_bells_only_at_the_rates_the_library_designs_for(name):
    call = RATE_CALLS[name]
    for fs, centres in DESIGNED:
        call(centres, fs)
    for fs, centres in MOVED:
        moved = [f for f in centres if ameq.bellDesignRate(f) != fs][0]
        with pytest.raises(ValueError) as info:
            call(centres, fs)
        msg = str(info.value)
        assert msg.startswith("fs: ") and "48000 Hz" in msg and "96000 Hz above 60 Hz" in msg
        assert "Resample" in msg and "any_rate=True" in msg
        assert "%d Hz bell would lie at %.1f Hz" % (moved, moved * fs / ameq.bellDesignRate(moved)) in msg
        call(centres, fs, any_rate=True)  # the library's own design, as asked
    for fs in (0, -48000):
        for any_rate in (False, True):
            with pytest.raises(ValueError, match="^fs: the sample rate must be positive"):
                call([1000], fs, any_rate=any_rate)


def test_any_rate_keeps_the_library_design():
    # every rate but 48000 is designed as 96000 above 60 Hz, bit for bit
    bells = ([100, 1000, 9000], [48, 12, 36], [20, 40, 60])
    at_96k = ameq.tdIirBellFiltering(*bells, x_rate, 96000)
    np.testing.assert_array_equal(ameq.tdIirBellFiltering(*bells, x_rate, 44100, any_rate=True), at_96k)
    assert not np.array_equal(ameq.tdIirBellFiltering(*bells, x_rate, 48000), at_96k)
    assert ameq.tdIirBellFiltering([], [], [], x_rate, 44100) is not x_rate  # no bells: no rate to check
