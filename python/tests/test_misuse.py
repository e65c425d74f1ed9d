"""Everything the library would silently not do raises, naming the argument."""
import io
import os
import subprocess
import sys
import textwrap
import time
import warnings

import numpy as np
import pytest

import ameq

x1k = np.ones(1024)
h513 = np.ones(513)
f = np.arange(513) * 48000 / 1024.0
out_f32 = np.zeros(513, np.float32)
# 2^21 + 1 bins read as one broadcast value: 2 octaves of it would sum some 3e12 window terms
BIG_SPECTRUM = np.broadcast_to(1.0, (2 ** 21 + 1,))

CASES = [
    # (call, exception, argument named at the start of the message)
    (lambda: ameq.rFFT(np.ones(100)), ValueError, "x"),  # no n given: x's length is at fault
    (lambda: ameq.cFFT([]), ValueError, "x"),
    (lambda: ameq.fdDeconv(x1k[:1000], x1k[:1000], 0.0), ValueError, "rec"),
    (lambda: ameq.rFFT(x1k, 2 ** 24), ValueError, "n"),
    (lambda: ameq.cFFT(x1k, 0), ValueError, "n"),
    (lambda: ameq.rFFT(x1k + 1j), ValueError, "x"),
    (lambda: ameq.rFFT(np.ones((4, 4))), ValueError, "x"),
    (lambda: ameq.fdBellMagndB(1000.0, 6.0, 2.0, 1000.0), ValueError, "freq"),  # not a 1-element array
    (lambda: ameq.fdMagn([[1, 2], [3]]), ValueError, "cpx"),
    (lambda: ameq.fdConv(x1k, np.array(["a", "b"])), ValueError, "h"),
    (lambda: ameq.rIFFT(np.ones(10, complex)), ValueError, "X"),
    (lambda: ameq.fdDeconv(x1k, x1k[:512], 0.0), ValueError, "ref"),
    (lambda: ameq.fdConv([], x1k), ValueError, "x"),
    (lambda: ameq.fdMinimumPhase(np.ones(100)), ValueError, "mag"),
    (lambda: ameq.fdMagnPhaseToCpx(h513, x1k), ValueError, "phase"),
    (lambda: ameq.fdMagnPhaseToTd(h513, h513, 10, 11), ValueError, "preSamples"),
    (lambda: ameq.fdMagnPhaseToTd(h513, h513, 2049, 0), ValueError, "outLen"),
    (lambda: ameq.fdMagnPhaseToTd(h513, h513, 1500, 0), ValueError, "preSamples"),
    (lambda: ameq.fdHannSmoothing(h513, -1.0), ValueError, "octaves"),
    (lambda: ameq.fdRectSmoothing(h513, np.nan), ValueError, "octaves"),
    (lambda: ameq.fdRectSmoothing(h513, 10 ** 400), ValueError, "octaves"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fLow=100.0, fHigh=30000.0, fs=48000), ValueError, "fHigh"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fLow=-500.0, fHigh=3000.0, fs=48000), ValueError, "fLow"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fLow=100.0, fHigh=1e308, fs=48000), ValueError, "fHigh"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fLow=-1e308, fHigh=100.0, fs=48000), ValueError, "fLow"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fLow=5000.0, fHigh=100.0, fs=48000), ValueError, "fHigh"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fLow=100.0, fHigh=3000.0), ValueError, "fs"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fs=0), ValueError, "fs"),
    (lambda: ameq.fdHannSmoothing(h513, 0.3, fullBand=True, fLow=100.0), ValueError, "fLow"),
    (lambda: ameq.fdHannSmoothing(np.ones(1), 0.3), ValueError, "x"),
    (lambda: ameq.fdpHannSmoothing(h513, np.zeros(513), 0.3, 9), ValueError, "part"),
    (lambda: ameq.fdpRectSmoothing(h513, np.zeros(513), 0.3, -1), ValueError, "part"),
    (lambda: ameq.fdpHannSmoothing(h513, out_f32, 0.3, 0), ValueError, "out"),
    (lambda: ameq.fdpHannSmoothing(h513, np.zeros(512), 0.3, 0), ValueError, "out"),
    (lambda: ameq.fdpHannSmoothing(h513, h513, 0.3, 0), ValueError, "out"),
    (lambda: ameq.fdpCpxRectSmoothing(h513, h513, np.zeros(513), np.zeros(512), 0.3, 0), ValueError, "outIm"),
    (lambda: ameq.smoothParallel(ameq.fdHannSmoothing, h513, octaves=0.3), ValueError, "piece"),
    (lambda: ameq.fdInterpolateMeasure([100.0, 50.0], [0, 0], [0, 0], 1024, 48000), ValueError, "freq"),
    (lambda: ameq.fdInterpolateMeasure([0, np.inf, np.inf], [0] * 3, [0] * 3, 64, 48000), ValueError, "freq"),
    (lambda: ameq.fdInterpolateMeasure([100.0], [0], [0], 1000, 48000), ValueError, "nfft"),
    (lambda: ameq.MixingTimeMs(x1k, 10, 500), ValueError, "fs"),
    (lambda: ameq.MixingTimeMs(np.ones(100), 10, 48000), ValueError, "ir"),
    (lambda: ameq.MixingTimeMs(x1k, 0, 48000), ValueError, "winMs"),
    (lambda: ameq.fdSegmentedTarget([1.0], [2.0, 3.0], [0.0], f, h513), ValueError, "segHi"),
    (lambda: ameq.tdIirBellFiltering([1000], [61], [16], x1k, 48000), ValueError, "gainIdx[0]"),
    (lambda: ameq.tdIirBellFiltering([1000, 1000], [30, 30], [16, 101], x1k, 48000), ValueError, "qIdx[1]"),
    (lambda: ameq.tdIirBellFiltering([24000], [40], [16], x1k, 48000), ValueError, "freqHz[0]"),
    (lambda: ameq.tdIirBellFiltering([0], [40], [16], x1k, 44100), ValueError, "freqHz[0]"),
    (lambda: ameq.tdIirBellFiltering([1000.5], [40], [16], x1k, 48000), ValueError, "freqHz"),
    (lambda: ameq.fdAeqIirApplyBell(h513, h513, np.ones((513, 3)), 1000, 40, 16, h513, 48000), ValueError, "trig"),
    (lambda: ameq.fdAeqIirApplyBell(h513, h513, np.ones(4 * 513), 1000, -1, 16, h513, 48000), ValueError, "gainIdx"),
    (lambda: ameq.fdAeqIirFindBellFreq(f[::-1], h513), ValueError, "freq"),  # else "no runs"
    (lambda: ameq.fdAeqIirFindBellFreq(-f, h513), ValueError, "freq"),
    (lambda: ameq.fdAeqIirFindBellFreq([0, 1, np.inf, np.inf], [0, 1, 1, 1]), ValueError, "freq"),
    (lambda: ameq.fdAeqIirFindBellQ(513, h513, h513, 1000, 40, 100, 48000), ValueError, "centreBin"),
    (lambda: ameq.fdAeqIirFindBellQ(10, h513, h513, 1000, 40, -1, 48000), ValueError, "qMaxIdx"),
    (lambda: ameq.fdAeqIirFindBellQ(10, h513, h513, 60000, 40, 10, 96000), ValueError, "freqHz"),
    (lambda: ameq.fdAeqCorrUpdateCurve(h513, 1000.0, 0, 0.5, 1, 0, notch=True), ValueError, "weight"),
    (lambda: ameq.fdAeqFirCut(h513, h513, 1025, ameq.FIR_CUT_HALF), ValueError, "taps"),
    (lambda: ameq.fdAeqFirCut(h513, h513[:-1], 64, ameq.FIR_CUT_HALF), ValueError, "phase"),
    (lambda: ameq.NextPowerOfTwo(2 ** 31), ValueError, "n"),
    (lambda: ameq.NextNumPowerOfTwo(1.5), ValueError, "n"),
    (lambda: ameq.FindPeakIdx([]), ValueError, "x"),
    (lambda: ameq.TukeyWin(x1k, 1024, 0.5), ValueError, "pre"),
    (lambda: ameq.TukeyWin(x1k, 512, -0.1), ValueError, "ratio"),
    (lambda: ameq.fdInterpolateMeasure([0.0], [0], [0], 1024, 1), ValueError, "fs"),
    (lambda: ameq.fdMagndB(h513), ValueError, "cpx"),  # levels of real values: fdMagnToMagndB's
    (lambda: ameq.fdMagndB([1, 2, 3]), ValueError, "cpx"),
    (lambda: ameq.tdIirBellFiltering([1000], [40], [16], x1k, 44100), ValueError, "fs"),
    (lambda: ameq.tdIirBellFiltering([1000], [40], [16], x1k, 0, any_rate=True), ValueError, "fs"),
    (lambda: ameq.fdAeqIirApplyBell(h513, h513, np.ones(4 * 513), 1000, 40, 16, h513, -48000), ValueError, "fs"),
    (lambda: ameq.fdAeqIirFindBellQ(10, h513, h513, 50, 40, 10, 96000), ValueError, "fs"),
    (lambda: ameq.fdHannSmoothing(BIG_SPECTRUM, 2.0), ValueError, "x"),
    (lambda: ameq.fdRectSmoothing(BIG_SPECTRUM, 2.0), ValueError, "x"),
    (lambda: ameq.fdCpxHannSmoothing(BIG_SPECTRUM, BIG_SPECTRUM, 2.0), ValueError, "inRe"),
    (lambda: ameq.fdpRectSmoothing(BIG_SPECTRUM, np.zeros(BIG_SPECTRUM.size), 2.0, 8), ValueError, "x"),
    (lambda: ameq.smoothParallel(ameq.fdpHannSmoothing, BIG_SPECTRUM, octaves=2.0), ValueError, "x"),
    (lambda: ameq.fdHannSmoothing(h513, 2.0, max_terms=1e4), ValueError, "x"),
    (lambda: ameq.peaking_coeffs(24000, 6.0, 1.0, 48000), ValueError, "fc"),
    (lambda: ameq.peaking_coeffs(1000, 6.0, 0.0, 48000), ValueError, "q"),
    (lambda: ameq.peaking_level_db(1000, np.nan, 1.0, 48000, f), ValueError, "gain_db"),
    (lambda: ameq.peaking_coeffs(1000, 6.0, 1.0, 0), ValueError, "fs"),
    (lambda: ameq.grid_to_standard(1000, 61, 16), ValueError, "gainIdx"),
    (lambda: ameq.grid_to_standard([1000, 24000], [40, 40], [16, 16]), ValueError, "freqHz[1]"),
    (lambda: ameq.grid_to_standard([1000], [40, 40], [16]), ValueError, "gainIdx"),
    (lambda: ameq.grid_to_standard(1000, 40, 16, 44100), ValueError, "fs"),
]


@pytest.mark.parametrize("call,exc,name", CASES, ids=[c[2] + "-%d" % i for i, c in enumerate(CASES)])
def test_misuse_raises_naming_the_argument(call, exc, name):
    with warnings.catch_warnings(), pytest.raises(exc) as info:
        warnings.simplefilter("error")  # the checks themselves warn of nothing
        call()
    assert str(info.value).startswith(name + ":") or str(info.value).startswith(name + " ")


def test_smoothing_within_the_cap_runs_and_the_cap_can_be_lifted():
    x = np.ones(2 ** 12 + 1)
    terms = ameq.smoothing._terms(2.0, 0, 2 ** 12)
    np.testing.assert_allclose(ameq.fdRectSmoothing(x, 2.0, max_terms=terms), x, rtol=1e-15)
    with pytest.raises(ValueError, match="^x: smoothing 4097 bins at 2 octaves sums about"):
        ameq.fdRectSmoothing(x, 2.0, max_terms=terms - 1)
    np.testing.assert_allclose(ameq.fdRectSmoothing(x, 2.0, max_terms=None), x, rtol=1e-15)
    # a band is counted for its own bins only
    ameq.fdRectSmoothing(x, 2.0, fLow=0.0, fHigh=100.0, fs=48000, max_terms=terms / 100)


def test_a_gigabyte_broadcast_spectrum_is_refused_at_once():
    x = np.broadcast_to(1.0, (2 ** 27,))  # 1 GiB to read, 2e15 window terms at 1/3 octave
    for call in (lambda: ameq.fdHannSmoothing(x, 1 / 3), lambda: ameq.fdRectSmoothing(x, 1 / 3),
                 lambda: ameq.smoothParallel(ameq.fdpHannSmoothing, x, octaves=1 / 3),
                 lambda: ameq.fdCpxRectSmoothing(x, x, 1 / 3)):
        start = time.monotonic()
        with pytest.raises(ValueError, match="window terms, beyond max_terms"):
            call()
        assert time.monotonic() - start < 0.5  # refused from its shape, before any copy


def test_scalars_loaded_with_numpy_are_taken_as_scalars():
    saved = io.BytesIO()
    np.savez(saved, n=512, octaves=1 / 6, fs=48000)
    saved.seek(0)
    d = np.load(saved)  # each a 0-d array
    x = np.linspace(-1.0, 1.0, 1024)
    assert np.array_equal(ameq.rFFT(x, d["n"]), ameq.rFFT(x, 512))
    assert np.array_equal(ameq.fdHannSmoothing(h513, d["octaves"], fLow=100.0, fHigh=5000.0, fs=d["fs"]),
                          ameq.fdHannSmoothing(h513, 1 / 6, fLow=100.0, fHigh=5000.0, fs=48000))


def test_nan_results_of_nan_inputs_are_not_taken_for_a_failed_allocation():
    assert np.isnan(ameq.fdConv([np.nan, 1.0], [1.0])).all()
    assert np.isnan(ameq.rFFT(np.full(8, np.nan))).all()
    assert np.isnan(ameq.fdHannSmoothing(np.full(65, np.nan), 0.5)).all()
    assert np.isnan(ameq.fdSegmentedTarget([], [], [], [0.0, 1.0], [np.nan, np.nan])).all()


MEMORY_PROBE = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import ameq
    big = 1 << 22
    x = np.ones(big)
    mag = np.ones(big // 2 + 1)
    with open("/proc/self/status") as f:
        vm = next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmSize:"))
    # room for the package's output arrays (64 MiB at most), not for the library's scratch blocks
    resource.setrlimit(resource.RLIMIT_AS, (vm + (120 << 20), resource.RLIM_INFINITY))
    for name, call in [("fdConv", lambda: ameq.fdConv(x, x)),
                       ("fdMinimumPhase", lambda: ameq.fdMinimumPhase(mag))]:
        try:
            call()
            print(name, "no error")
        except MemoryError as e:
            print(name, "MemoryError", e)
""")


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="uses /proc and RLIMIT_AS")
def test_failed_library_allocation_raises_memory_error():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))  # this ameq
    run = subprocess.run([sys.executable, "-c", MEMORY_PROBE], capture_output=True, text=True,
                         env=env, timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert len(lines) == 2
    for line in lines:
        assert "MemoryError" in line and "the library could not get" in line, line
