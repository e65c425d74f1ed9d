// Fuzzes the eight smoothing functions. Each input picks a family (Hann or rectangular, real or
// complex), its common arguments (sometimes the checked out-of-contract ones: octaves negative or
// NaN, fs <= 0, nfft < 1, band edges outside the spectrum, part outside 0..8) and the spectra.
// Checks: a checked out-of-contract call writes nothing; otherwise the bins outside the band are
// copied, a constant spectrum stays constant, the nine pieces (run in a shuffled order) write
// disjoint bins that together are the whole-band result bit for bit (a NaN's payload aside), and
// the complex functions give what the real ones give for each part.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ameq.h"
#include "fuzz/fuzz_input.h"

namespace {

using ameq::fuzz::Array;
using ameq::fuzz::bitsEqual;
using ameq::fuzz::fill;
using ameq::fuzz::Input;

struct Args {
  double octaves;
  ameq_flag fullBand;
  double fLow, fHigh;
  int32_t fs, nfft;
};

// Truncation toward zero, saturating, NaN to 0: how the library turns the band edges into bins.
int32_t truncSat(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

struct Band {
  int32_t half, kStart, kEnd;
};
Band bandOf(const Args& a) {
  const int32_t half = a.nfft >> 1;
  if (a.fullBand) return {half, 0, half};
  const double n = a.nfft, rate = a.fs;
  return {half, truncSat(n * a.fLow / rate), truncSat(n * a.fHigh / rate)};
}

// The checked out-of-contract arguments, for a whole-band call (part < 0 meaning none) or a piece.
bool rejected(const Args& a, int32_t part, bool piece) {
  if (a.fs <= 0 || a.nfft < 1) return true;
  if (piece && (part < 0 || part > 8)) return true;
  const Band b = bandOf(a);
  if (b.kStart < 0 || b.kStart > b.half || b.kEnd < 0 || b.kEnd > b.half) return true;
  if (!(piece && part == 8) && !(a.octaves >= 0)) return true;
  return false;
}

// One family behind one shape: `k` arrays (1 real, 2 complex) in and out.
struct Family {
  int k;
  void (*whole)(double* const* in, double* const* out, const Args& a);
  void (*piece)(double* const* in, double* const* out, const Args& a, int32_t part);
  void (*real)(const double* in, double* out, const Args& a);  // the real twin, complex families
};

const Family kFamilies[] = {
    {1,
     [](double* const* i, double* const* o, const Args& a) {
       fdHannSmoothing(i[0], o[0], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](double* const* i, double* const* o, const Args& a, int32_t p) {
       fdpHannSmoothing(i[0], o[0], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, p, a.nfft);
     },
     nullptr},
    {1,
     [](double* const* i, double* const* o, const Args& a) {
       fdRectSmoothing(i[0], o[0], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](double* const* i, double* const* o, const Args& a, int32_t p) {
       fdpRectSmoothing(i[0], o[0], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, p, a.nfft);
     },
     nullptr},
    {2,
     [](double* const* i, double* const* o, const Args& a) {
       fdCpxHannSmoothing(i[0], i[1], o[0], o[1], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](double* const* i, double* const* o, const Args& a, int32_t p) {
       fdpCpxHannSmoothing(i[0], i[1], o[0], o[1], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, p,
                           a.nfft);
     },
     [](const double* i, double* o, const Args& a) {
       fdHannSmoothing(i, o, a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     }},
    {2,
     [](double* const* i, double* const* o, const Args& a) {
       fdCpxRectSmoothing(i[0], i[1], o[0], o[1], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](double* const* i, double* const* o, const Args& a, int32_t p) {
       fdpCpxRectSmoothing(i[0], i[1], o[0], o[1], a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, p,
                           a.nfft);
     },
     [](const double* i, double* o, const Args& a) {
       fdRectSmoothing(i, o, a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     }},
};

// Two sets of k arrays of one length.
struct Set {
  Array<double> a, b;
  explicit Set(std::size_t n) : a(n), b(n) {}
  double* ptr[2] = {a.data(), b.data()};
  Array<double>& operator[](int c) { return c == 0 ? a : b; }
};

Args drawArgs(Input& in) {
  Args a{};
  const uint8_t kind = in.byte();
  a.octaves = kind < 200 ? in.byte() / 64.0 : in.value();  // up to ~4 octaves, or anything
  a.fullBand = in.byte() & 3;
  const uint8_t size = in.byte();
  a.nfft = size < 8 ? in.anyInt() : size < 128 ? in.range(1, 64) : size < 224 ? in.range(1, 512) : in.range(1, 2048);
  if (a.nfft > 4096) a.nfft = -(a.nfft & 0xfff);  // any other size only as a checked one (<= 0)
  const uint8_t rate = in.byte();
  a.fs = rate < 8 ? in.anyInt() : rate < 64 ? in.range(1, 200000) : rate < 160 ? 48000 : 44100;
  const double nyquist = a.fs / 2.0;
  const uint8_t edges = in.byte();
  if (edges < 16) {
    a.fLow = in.value();
    a.fHigh = in.value();
  } else {
    a.fLow = in.byte() / 255.0 * nyquist;
    a.fHigh = in.byte() / 255.0 * nyquist;
  }
  return a;
}

void run(Input& in) {
  const Family& f = kFamilies[in.byte() % 4];
  const Args a = drawArgs(in);
  const bool bounded = in.flag();
  const bool ok = !rejected(a, 0, false);
  const std::size_t len = ok ? static_cast<std::size_t>(a.nfft >> 1) + 1 : 4;

  Set x(len), copy(len), whole(len);
  const bool constant = in.byte() < 32;  // a flat spectrum, which smoothing keeps
  for (int c = 0; c < f.k; ++c) {
    if (constant) {
      const double v = in.bounded();
      for (std::size_t i = 0; i < len; ++i) x[c][i] = v;
    } else {
      fill(x[c], in, bounded);
    }
    copy[c].copyFrom(x[c].data(), len);
  }
  f.whole(x.ptr, whole.ptr, a);
  for (int c = 0; c < f.k; ++c) FUZZ_CHECK(bitsEqual(x[c], copy[c]));

  // A piece with any part number: the checked ones write nothing.
  const int32_t anyPart = in.byte() < 32 ? in.anyInt() : in.range(-1, 9);
  if (rejected(a, anyPart, true)) {
    Set p(len);
    f.piece(x.ptr, p.ptr, a, anyPart);
    for (int c = 0; c < f.k; ++c) FUZZ_CHECK(p[c].untouched());
  }
  if (!ok) {
    for (int c = 0; c < f.k; ++c) FUZZ_CHECK(whole[c].untouched());
    return;
  }

  const Band b = bandOf(a);
  // Bins outside the band are copied from the input.
  for (int c = 0; c < f.k; ++c) {
    for (int32_t i = 0; i <= b.half; ++i) {
      const bool inBand = b.kStart <= b.kEnd && i >= b.kStart && i <= b.kEnd;
      if (!inBand) FUZZ_CHECK(bitsEqual(&whole[c][i], &x[c][i], sizeof(double)));
    }
  }

  // A constant spectrum comes out unchanged up to rounding (the weights of each window sum to its
  // scale's reciprocal, the rotation's rounding aside; denormal values round on a coarser grid).
  if (constant) {
    for (int c = 0; c < f.k; ++c)
      for (std::size_t i = 0; i < len; ++i)
        FUZZ_CHECK(std::fabs(whole[c][i] - x[c][i]) <= 1e-9 * std::fabs(x[c][i]) + 1e-300);
  }

  // A complex family is the real one on each part: the same bits, but for the sign and payload of
  // a NaN, which depend on the operand order of each addition (plain or vector path).
  if (f.real != nullptr) {
    for (int c = 0; c < 2; ++c) {
      Array<double> re(len);
      f.real(x[c].data(), re.data(), a);
      FUZZ_CHECK(ameq::fuzz::sameValues(re.data(), whole[c].data(), len));
    }
  }

  // The nine pieces, in a shuffled order, each into its own arrays: disjoint, and together the
  // whole-band result.
  int32_t order[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 8; i > 0; --i) std::swap(order[i], order[in.byte() % (i + 1)]);
  Set joined(len);
  const int32_t size = (b.kEnd - b.kStart + 1) >> 3;
  for (int32_t p : order) {
    Set piece(len);
    f.piece(x.ptr, piece.ptr, a, p);
    int32_t first = 0, last = -1;  // the bins of the piece
    if (p < 8 && b.kStart <= b.kEnd) {
      first = b.kStart + p * size;
      last = p == 7 ? b.kEnd : first + size - 1;
    }
    for (int c = 0; c < f.k; ++c) {
      for (int32_t i = 0; i <= b.half; ++i) {
        const bool inBand = b.kStart <= b.kEnd && i >= b.kStart && i <= b.kEnd;
        const bool mine = p == 8 ? !inBand : (i >= first && i <= last);
        if (!mine) {
          FUZZ_CHECK(piece[c].untouched(static_cast<std::size_t>(i), static_cast<std::size_t>(i) + 1));
        } else {
          FUZZ_CHECK(joined[c].untouched(static_cast<std::size_t>(i), static_cast<std::size_t>(i) + 1));
          joined[c][static_cast<std::size_t>(i)] = piece[c][static_cast<std::size_t>(i)];
        }
      }
    }
  }
  // Bit for bit; of two NaNs in one sum the vector and the plain path may keep either's payload.
  for (int c = 0; c < f.k; ++c) FUZZ_CHECK(ameq::fuzz::sameValues(joined[c].data(), whole[c].data(), len));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  run(in);
  return 0;
}
