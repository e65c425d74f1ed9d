import numpy as np
import pytest

import ameq


def test_plot_reduces_dense_points_to_two_vertices_per_column():
    x = np.linspace(0, 10, 1001)
    y = np.sin(x * 7)
    X, Y = ameq.ComputePlotXY(False, True, x, 10.0, 0.0, 0.0, 100, y, 1.0, 50.0, 0.0)
    assert X.dtype == np.int32 and X.shape == Y.shape
    assert X.size <= 2 * 101 and np.all(np.diff(X) >= 0)
    rows = np.trunc(50.0 - 50.0 * y + 0.49999).astype(int)
    for col in np.unique(X):  # each column's pair spans its points' rows
        pts = rows[np.trunc(10.0 * x + 0.49999).astype(int) == col]
        assert Y[X == col].min() == pts.min() and Y[X == col].max() == pts.max()
    assert ameq.ComputePlotXY(False, True, x[:1], 1, 0, 0, 10, y[:1], 1, 1, 0)[0].size == 0


def test_track_plot_maps_zero_to_the_bottom_and_one_to_the_top():
    X, Y = ameq.ComputeTrackPlotXY(1.0, 1.0, 0.0, 0.0, 100, [0.0, 1.0, 0.0, 1.0], 40.0)
    np.testing.assert_array_equal(X, [0, 1, 2, 3])
    np.testing.assert_array_equal(Y, [40, 0, 40, 0])


@pytest.mark.parametrize("n,exp,size", [(-5, 1, 2), (1, 1, 2), (3, 2, 4), (1024, 10, 1024),
                                        (1025, 11, 2048), (2 ** 30 + 1, 31, 0)])
def test_powers_of_two(n, exp, size):
    assert ameq.NextPowerOfTwo(n) == exp and ameq.NextNumPowerOfTwo(n) == size


def test_array_helpers():
    assert ameq.FindPeakIdx([0.1, 0.3, -0.5, 0.3]) == 1  # a later, larger negative swing loses
    assert ameq.FindPeakIdx([0.1, -3.0, 1.0]) == 1  # a larger negative one that comes first wins
    assert ameq.cMaxAbsIdx([1.0, -4.0, 4.0, np.nan]) == 1
    np.testing.assert_allclose(ameq.LinTodB([-1.0, 0.0, 10.0]), [20 * np.log10(1 + 1e-10), -200, 20])
    np.testing.assert_array_equal(ameq.FreqLog([0.0, 1.0, 100.0, np.nan]), [0, 0, 2, 0])
    for n in (1, 4, 5):
        np.testing.assert_array_equal(ameq.FFTShift(np.arange(n)), np.fft.fftshift(np.arange(n)))


def test_tukey_taper():
    data = np.ones(21)
    out = ameq.TukeyWin(data, 10, 0.5)  # A = B = 5: five samples fade at each end
    i = np.arange(5)
    np.testing.assert_allclose(out[:5], 0.5 * (np.cos((i + 1) * (np.pi / 5) - np.pi) + 1))
    np.testing.assert_allclose(out[::-1][:5], out[:5])
    np.testing.assert_array_equal(out[5:16], 1.0)
    assert np.all(data == 1.0)  # the input is left alone
