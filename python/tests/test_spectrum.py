import numpy as np
import pytest

import ameq

rng = np.random.default_rng(18)


def test_conversions_follow_their_formulas():
    X = rng.standard_normal(65) + 1j * rng.standard_normal(65)
    X[3] = 0
    np.testing.assert_allclose(ameq.fdMagn(X), np.abs(X), rtol=1e-15)
    levels = ameq.fdMagndB(X)
    np.testing.assert_allclose(levels, 10 * np.log10(X.real ** 2 + X.imag ** 2 + 1e-20), rtol=1e-14)
    assert levels[3] == pytest.approx(-200.0)
    m = np.abs(X)
    np.testing.assert_allclose(ameq.fdMagnToMagndB(m), 20 * np.log10(m + 1e-10), rtol=1e-14)
    np.testing.assert_allclose(ameq.fdMagndBToMagn(levels), 10 ** (0.05 * levels), rtol=1e-14)
    phase = ameq.fdPhase(X)
    np.testing.assert_allclose(phase[:-1], np.arctan2(X.imag, X.real)[:-1], rtol=1e-15)
    assert phase[-1] == 0.0
    back = ameq.fdMagnPhaseToCpx(ameq.fdMagndB(X), ameq.fdPhase(X))
    np.testing.assert_allclose(back[:-1], X[:-1], atol=1e-9)  # the zero bin comes back as 1e-10


def test_unwrap_matches_numpy_and_wrap_inverts_it():
    steps = rng.uniform(-3.0, 3.0, 500)
    smooth = np.cumsum(steps)
    wrapped = np.angle(np.exp(1j * smooth))
    un = ameq.fdUnwrapPhase(wrapped)
    np.testing.assert_allclose(un, np.unwrap(wrapped), atol=1e-9)
    np.testing.assert_allclose(un, smooth - (smooth[0] - un[0]), atol=1e-9)
    w = ameq.fdWrapPhase(un)
    assert np.all(w >= -np.pi) and np.all(w < np.pi)
    np.testing.assert_allclose(np.exp(1j * w), np.exp(1j * wrapped), atol=1e-9)
    assert ameq.fdWrapPhase([np.pi])[0] == -np.pi


def test_group_delay_of_a_pure_delay():
    freq = np.linspace(0, 24000, 257)
    delay_ms = 2.5
    phase = -2 * np.pi * freq * delay_ms / 1000
    gd = ameq.fdGroupDelayMs(freq, phase)
    assert gd[0] == 0
    np.testing.assert_allclose(gd[1:], delay_ms, rtol=1e-9)


def test_complex_product():
    a = rng.standard_normal(33) + 1j * rng.standard_normal(33)
    b = rng.standard_normal(33) + 1j * rng.standard_normal(33)
    np.testing.assert_allclose(ameq.fdCpxMul(a, b), a * b, rtol=1e-15)


@pytest.mark.parametrize("nx,nh", [(1, 1), (1, 5), (100, 31), (1000, 1000), (513, 512)])
def test_convolution_matches_direct_convolution(nx, nh):
    x, h = rng.standard_normal(nx), rng.standard_normal(nh)
    got = ameq.fdConv(x, h)
    assert got.shape == (nx + nh - 1,)
    np.testing.assert_allclose(got, np.convolve(x, h), atol=1e-11 * np.sqrt(nx + nh))


def test_deconvolution_undoes_a_convolution():
    ref = rng.standard_normal(256)
    h = np.zeros(64)
    h[[0, 5, 20]] = [1.0, -0.5, 0.25]
    rec = ameq.fdConv(ref, h)
    got = ameq.fdDeconv(rec, ref, 0.0, n=512)  # both padded to 512: no wrap-around
    np.testing.assert_allclose(got[:64], h, atol=1e-9)
    np.testing.assert_allclose(got[64:], 0, atol=1e-9)


def test_minimum_phase_keeps_the_magnitude():
    nfft = 1024
    f = np.arange(nfft // 2 + 1) / nfft
    mag = 1 + 0.5 * np.cos(2 * np.pi * 6 * f)  # smooth, no zeros
    ir = ameq.fdMinimumPhase(mag)
    assert ir.shape == (nfft,)
    np.testing.assert_allclose(np.abs(np.fft.rfft(ir)), mag + 1e-5, rtol=1e-6)
    flat = ameq.fdMinimumPhase(np.ones(9))
    assert flat[0] == pytest.approx(1 + 1e-5) and np.allclose(flat[1:], 0, atol=1e-15)


def test_magn_phase_to_td_places_the_pre_ringing_in_front():
    nfft = 64
    x = rng.standard_normal(nfft)
    X = np.fft.rfft(x)
    T = np.fft.irfft(X, nfft)
    win = ameq.fdMagnPhaseToTd(ameq.fdMagndB(X), np.angle(X), 20, 5)
    np.testing.assert_allclose(win, np.concatenate([T[-5:], T[:15]]), atol=1e-12)


def test_inversion_with_target():
    meas = rng.uniform(-10, 10, 50)
    target = np.zeros(50)
    base = np.full(50, 1.0)
    weight = np.where(np.arange(50) % 2 == 0, 1.0, 0.0)
    out = ameq.fdMagnInvWithTarget(meas, target, base, 0.0, 6.0, weight)
    expect = np.where(weight > 0, base - meas, base)
    np.testing.assert_allclose(out, np.minimum(expect, 6.0), atol=1e-12)


def test_phase_inversion_inverts_then_fades_to_whole_turns():
    freq = np.linspace(0, 24000, 101)
    phase = -freq / 3000.0
    weight = np.ones(101)
    out = ameq.fdPhaseInv(freq, phase, np.zeros(101), weight, 15000.0, 20000.0)
    inverted = freq <= 20000
    below_fade = freq < 0.794 * 20000 - 240  # the bin before the fade's start is faded too
    np.testing.assert_allclose(out[1:][below_fade[1:]], -phase[1:][below_fade[1:]], atol=1e-12)
    end = out[inverted][-1]
    assert end == pytest.approx(round(end / (2 * np.pi)) * 2 * np.pi)
    np.testing.assert_array_equal(out[~inverted], end)
