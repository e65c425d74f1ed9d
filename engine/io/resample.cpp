// Impulse responses and FIRs at another sample rate: libsamplerate's best-quality sinc, with the
// kernel's reach before time zero kept or cut (io/resample.h).
#include "io/resample.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "errors.h"

namespace autoeq {

namespace {

// Half the reach of the best-quality sinc kernel, in samples at the lower of the two rates (it
// reaches about 143; the rest is margin).
constexpr std::int64_t kKernelHalf = 160;
// Time zero falls on an output sample when the zeros before the input are a multiple of
// from / gcd(from, to); that step is taken up to this many samples, beyond it the nearest output
// sample is time zero.
constexpr std::int64_t kMaxAlignPad = std::int64_t{1} << 16;

std::int64_t gcd64(std::int64_t a, std::int64_t b) {
  while (b != 0) {
    const std::int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Where the conversion puts things: `pad` zeros go before (and after) the input; input time zero
// lands on output sample `zero` of the converter (or nearest to it); the result starts `lead`
// samples before `zero`.
struct ResamplePlan {
  std::int64_t pad = 0, zero = 0, lead = 0;
};

ResamplePlan planResample(int from, int to) {
  const std::int64_t lower = std::min(from, to);
  const std::int64_t need = ((kKernelHalf + 2) * from + lower - 1) / lower;  // input samples, >= lead + 1 out
  ResamplePlan p;
  p.lead = (kKernelHalf * to + lower - 1) / lower;                         // output samples
  const std::int64_t g = gcd64(from, to), step = from / g;
  if (step <= kMaxAlignPad) {
    p.pad = (need + step - 1) / step * step;
    p.zero = p.pad / step * (to / g);
  } else {
    p.pad = need;
    const double at = static_cast<double>(p.pad) * to / from;
    p.zero = static_cast<std::int64_t>(std::floor(at + 0.5));
  }
  return p;
}

}  // namespace

std::int64_t resampleLead(int from, int to) { return from == to ? 0 : planResample(from, to).lead; }

std::vector<double> resampleWhole(const std::vector<double>& x, int from, int to) {
  if (from == to) return x;
  const ResamplePlan p = planResample(from, to);
  const double ratio = static_cast<double>(to) / from;
  const auto pad = static_cast<std::size_t>(p.pad);
  std::vector<float> in(pad + x.size() + pad, 0.0f);
  std::copy(x.begin(), x.end(), in.begin() + static_cast<std::ptrdiff_t>(pad));
  std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * ratio)) + 16);
  SRC_DATA d;
  std::memset(&d, 0, sizeof d);
  d.data_in = in.data();
  d.input_frames = static_cast<long>(in.size());
  d.data_out = out.data();
  d.output_frames = static_cast<long>(out.size());
  d.src_ratio = ratio;
  d.end_of_input = 1;
  const int err = src_simple(&d, SRC_SINC_BEST_QUALITY, 1);
  if (err != 0) throw RunError(std::string("resampling: ") + src_strerror(err));
  // The lead, the output samples within the input's span (ceil(size * to / from)), and as many
  // after it as the lead: the kernel's reach past the last sample.
  const auto n = static_cast<std::int64_t>(x.size());
  const std::int64_t span = (n * to + from - 1) / from;
  const std::int64_t first = p.zero - p.lead;
  const std::int64_t last = std::min<std::int64_t>(p.zero + span + p.lead, d.output_frames_gen);
  std::vector<double> y(static_cast<std::size_t>(std::max<std::int64_t>(0, last - first)));
  const double scale = static_cast<double>(from) / to;
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = scale * out[static_cast<std::size_t>(first) + i];
  return y;
}

std::vector<double> resample(const std::vector<double>& x, int from, int to) {
  if (from == to) return x;
  const std::vector<double> whole = resampleWhole(x, from, to);
  const auto lead = static_cast<std::size_t>(resampleLead(from, to));
  const auto span = static_cast<std::size_t>((static_cast<std::int64_t>(x.size()) * to + from - 1) / from);
  if (whole.size() <= lead) return {};
  return std::vector<double>(whole.begin() + static_cast<std::ptrdiff_t>(lead),
                             whole.begin() + static_cast<std::ptrdiff_t>(std::min(whole.size(), lead + span)));
}

}  // namespace autoeq
