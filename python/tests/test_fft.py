import numpy as np
import pytest

import ameq

rng = np.random.default_rng(17)


@pytest.mark.parametrize("size,n", [(1, None), (2, None), (8, None), (64, 48), (64, 100), (4096, None)])
def test_cfft_matches_numpy_both_directions(size, n):
    x = rng.standard_normal(size) + 1j * rng.standard_normal(size)
    nfft = size if n is None else n
    nfft = 1 << (nfft - 1).bit_length()  # a power of two at or above
    got = ameq.cFFT(x, nfft)
    assert got.dtype == np.complex128 and got.shape == (nfft,)
    np.testing.assert_allclose(got, np.fft.fft(x, nfft), atol=1e-12 * nfft)
    np.testing.assert_allclose(ameq.cFFT(got, inverse=True), np.fft.ifft(got), atol=1e-12)


def test_cdfft_gives_the_spectra_of_both_real_parts():
    a, b = rng.standard_normal(256), rng.standard_normal(256)
    A, B = ameq.cdFFT(a + 1j * b)
    np.testing.assert_allclose(A, np.fft.fft(a), atol=1e-11)
    np.testing.assert_allclose(B, np.fft.fft(b), atol=1e-11)
    Ah, Bh = ameq.cdFFT(a + 1j * b, halfOnly=True)
    assert Ah.shape == Bh.shape == (129,)
    np.testing.assert_array_equal(Ah, A[:129])
    np.testing.assert_array_equal(Bh, B[:129])


@pytest.mark.parametrize("length,n", [(1024, None), (1000, 1024), (1500, 1024), (7, 8), (2, None)])
def test_rfft_matches_numpy_rfft_and_fft(length, n):
    x = rng.standard_normal(length)
    half = ameq.rFFT(x, n)
    nfft = length if n is None else n
    np.testing.assert_allclose(half, np.fft.rfft(x, nfft), atol=1e-11)
    assert half[0].imag == 0 and half[-1].imag == 0
    np.testing.assert_allclose(ameq.rFFT(x, n, halfOnly=False), np.fft.fft(x, nfft), atol=1e-11)


def test_rfft_result_is_a_view_of_the_interleaved_buffer():
    spec = ameq.rFFT(np.ones(16))
    assert spec.base is not None and spec.base.dtype == np.float64 and spec.base.size == 32


@pytest.mark.parametrize("nfft", [2, 4, 512, 1 << 15])
def test_rifft_round_trip_and_numpy_irfft(nfft):
    x = rng.standard_normal(nfft)
    X = ameq.rFFT(x)
    np.testing.assert_allclose(ameq.rIFFT(X), x, atol=1e-13 * max(1, np.log2(nfft)))
    np.testing.assert_allclose(ameq.rIFFT(X), np.fft.irfft(X, nfft), atol=1e-12)


def test_rifft_with_n_cuts_or_pads_bins_like_numpy():
    X = ameq.rFFT(rng.standard_normal(64))  # 33 bins
    for n in (32, 128):
        np.testing.assert_allclose(ameq.rIFFT(X, n), np.fft.irfft(X, n), atol=1e-12)


def test_rpsd_is_the_one_sided_power_with_its_floor():
    x = rng.standard_normal(256)
    spec, psd, psdDb = ameq.rPSD(x)
    p = np.abs(np.fft.rfft(x)) ** 2
    p[1:-1] *= 2
    np.testing.assert_allclose(psd, p + 1e-20, rtol=1e-12)
    np.testing.assert_allclose(psdDb, 10 * np.log10(psd), rtol=1e-15)
    np.testing.assert_array_equal(spec, ameq.rFFT(x))
    assert ameq.rPSD(np.zeros(8))[2][0] == pytest.approx(-200.0)
