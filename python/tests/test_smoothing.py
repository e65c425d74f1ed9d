import concurrent.futures

import numpy as np
import pytest

import ameq

rng = np.random.default_rng(19)
WHOLE = {ameq.fdpHannSmoothing: ameq.fdHannSmoothing, ameq.fdpRectSmoothing: ameq.fdRectSmoothing,
         ameq.fdpCpxHannSmoothing: ameq.fdCpxHannSmoothing,
         ameq.fdpCpxRectSmoothing: ameq.fdCpxRectSmoothing}
BANDS = [dict(), dict(fullBand=False, fLow=100.0, fHigh=18000.0, fs=48000),
         dict(fullBand=False, fLow=0.0, fHigh=30.0, fs=48000)]  # a band of fewer than 8 bins


def bits(a):
    return np.asarray(a).view(np.uint64)


@pytest.mark.parametrize("piece", list(WHOLE), ids=lambda f: f.__name__)
@pytest.mark.parametrize("band", BANDS, ids=["full", "band", "narrow"])
def test_nine_threaded_pieces_equal_the_whole_band_bit_for_bit(piece, band):
    complex_ = piece in (ameq.fdpCpxHannSmoothing, ameq.fdpCpxRectSmoothing)
    ins = [rng.standard_normal(2049) for _ in range(2 if complex_ else 1)]
    whole = WHOLE[piece](*ins, 1 / 6, **band)
    with concurrent.futures.ThreadPoolExecutor(max_workers=9) as pool:
        given = ameq.smoothParallel(piece, *ins, octaves=1 / 6, executor=pool, **band)
    own = ameq.smoothParallel(piece, *ins, octaves=1 / 6, **band)  # the package's pool
    for threaded in (given, own):
        if complex_:
            np.testing.assert_array_equal(bits(threaded[0]), bits(whole[0]))
            np.testing.assert_array_equal(bits(threaded[1]), bits(whole[1]))
        else:
            np.testing.assert_array_equal(bits(threaded), bits(whole))


def test_an_executor_of_processes_raises_instead_of_returning_unwritten_arrays():
    x = rng.standard_normal(65)
    x[3:4].view(np.uint64)[0] = ameq._checks.UNWRITTEN_BITS  # copied as it is: no error
    np.testing.assert_array_equal(bits(ameq.smoothParallel(ameq.fdpRectSmoothing, x, octaves=0.3,
                                                           fLow=2000.0, fHigh=9000.0, fs=48000)),
                                  bits(ameq.fdRectSmoothing(x, 0.3, fLow=2000.0, fHigh=9000.0, fs=48000)))
    with concurrent.futures.ProcessPoolExecutor(max_workers=1) as pool:
        with pytest.raises(ValueError, match="^executor:"):
            ameq.smoothParallel(ameq.fdpHannSmoothing, x, octaves=0.3, executor=pool)


def test_each_piece_writes_only_its_bins_and_returns_out():
    x = rng.standard_normal(1025)  # nfft 2048, band bins 0 .. 1024
    sentinel = -12345.0
    covered = np.zeros(1025, int)
    for part in range(9):
        out = np.full(1025, sentinel)
        assert ameq.fdpHannSmoothing(x, out, 1 / 3, part) is out
        covered += out != sentinel
    np.testing.assert_array_equal(covered, 1)  # the nine pieces are disjoint and cover every bin


def test_band_mode_copies_the_bins_outside_and_smooths_inside():
    x = rng.standard_normal(1025)
    out = ameq.fdRectSmoothing(x, 1.0, fLow=1000.0, fHigh=8000.0, fs=48000)
    k0, k1 = int(2048 * 1000.0 / 48000), int(2048 * 8000.0 / 48000)
    np.testing.assert_array_equal(out[:k0], x[:k0])
    np.testing.assert_array_equal(out[k1 + 1:], x[k1 + 1:])
    assert np.all(out[k0:k1 + 1] != x[k0:k1 + 1])


@pytest.mark.parametrize("fn", [ameq.fdHannSmoothing, ameq.fdRectSmoothing])
def test_constant_spectrum_stays_constant_and_rect_is_a_plain_mean(fn):
    np.testing.assert_allclose(fn(np.full(513, 3.0), 1 / 3), 3.0, rtol=1e-14)
    x = rng.standard_normal(513)
    out = ameq.fdRectSmoothing(x, 1.0)
    spread = (2 ** 0.5 - 0.5 ** 0.5) * 0.5
    k = 300
    n = int(k * spread)
    assert out[k] == pytest.approx(x[k - n:k + n + 1].mean(), rel=1e-12)


def test_complex_smoothing_is_the_real_smoothing_of_each_part():
    re, im = rng.standard_normal(513), rng.standard_normal(513)
    outRe, outIm = ameq.fdCpxHannSmoothing(re, im, 1 / 3)
    np.testing.assert_array_equal(bits(outRe), bits(ameq.fdHannSmoothing(re, 1 / 3)))
    np.testing.assert_array_equal(bits(outIm), bits(ameq.fdHannSmoothing(im, 1 / 3)))
