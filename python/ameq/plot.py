"""Plot mapping: data to integer pixel vertices, one or two per pixel column."""
import numpy as np

from . import _checks as c
from ._loaded import lib

_TRACK_MAX_VISITS = 524288  # outX/outY of the track plot never need more entries than this


def ComputePlotXY(freqPlot, altMode, x, xScale, xStart, xShift, width, y, yScale, height, yOffset):
    """Maps the points (x[i], y[i]) to pixels, keeps the visible stretch and reduces it to one or
    two vertices per pixel column (the smallest row first, then the largest).

    freqPlot  True: frequency plot over 10 Hz .. 22 kHz; False: general plot.
    altMode   frequency plot: True linear axis (x in Hz), False logarithmic (x = log10 Hz);
              general plot: True normalised y (0 at row height, 1 at row 0), False scaled y.
    x, y      1-D float64 arrays of one length.
    xScale    pixels per x unit (per Hz or per decade in a frequency plot).
    xStart, xShift, width  left-edge x value, offset added to x, plot width in pixels (general
              plots; not read by a frequency plot).
    yScale    pixels per y unit (scaled-y and frequency plots).
    height    pixel row of the bottom line (normalised-y and frequency plots).
    yOffset   offset added to every y value (frequency plot).
    Returns (outX, outY): two int32 arrays of the vertex columns and rows, cut to the vertex count
    (empty when fewer than two points are visible).
    Raises ValueError (mismatched lengths, width).
    """
    x, y = c.real("x", x), c.real("y", y)
    n = c.same_length(x=x, y=y)
    outX, outY = np.zeros(n, np.int32), np.zeros(n, np.int32)
    count = int(lib.ComputePlotXY(c.i32("freqPlot", c.flag(freqPlot)), c.i32("altMode", c.flag(altMode)),
                                  c.ptr(x), c.f64("xScale", xScale), c.f64("xStart", xStart),
                                  c.f64("xShift", xShift), c.i32("width", width), c.ptr(y), n,
                                  c.f64("yScale", yScale), c.f64("height", height),
                                  c.f64("yOffset", yOffset), c.ptr(outX), c.ptr(outY)))
    return outX[:count], outY[:count]


def ComputeTrackPlotXY(xStep, xScale, xStart, xShift, width, values, height):
    """Draws an evenly sampled single-precision series (sample i at xShift + xStep*i x units),
    reduced per pixel column; above 262144 visible samples every step-th (a power of two) is taken.

    xStep, xScale, xStart, xShift  x distance between samples, pixels per x unit, x value at the
              left edge, x value of sample 0 (all taken as float32).
    width     plot width in pixels.
    values    1-D array converted to float32: 0 maps to row height, 1 to row 0.
    height    pixel row of the bottom line (float32).
    Returns (outX, outY): int32 vertex columns and rows, cut to the vertex count. The two reserved
    float arguments of the C call are not taken (passed as 0).
    Raises ValueError (width).
    """
    values = c.single("values", values)
    n = values.shape[0]
    size = min(n, _TRACK_MAX_VISITS)
    outX, outY = np.zeros(size, np.int32), np.zeros(size, np.int32)
    count = int(lib.ComputeTrackPlotXY(c.f64("xStep", xStep), c.f64("xScale", xScale),
                                       c.f64("xStart", xStart), c.f64("xShift", xShift),
                                       c.i32("width", width), c.ptr(values), n, 0.0,
                                       c.f64("height", height), 0.0, c.ptr(outX), c.ptr(outY)))
    return outX[:count], outY[:count]
