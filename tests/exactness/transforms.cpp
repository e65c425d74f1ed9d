// The transforms with one set of loops: everything each writes, its scratch included, at every
// power-of-two size up to `largest`, on finite and on hostile input.
#include <string>

#include "fft/engine.h"
#include "fft/kernels.h"
#include "record.h"

namespace exactness {
namespace {

using ameq::fft::passes::Kernels;
using Values = std::vector<double>;

// The parts run on without separators, so their order is part of the digest.
Values joined(std::initializer_list<const Values*> parts) {
  Values all;
  for (const Values* p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

// The short form passes an odd number of doubles, so the input ends inside a complex value: at
// nfft 8 it is 11 of 16. At nfft 2 it is 5, one more than a full input has, and x must hold that
// many.
template <bool kInverse, bool kShort>
Values complexRun(const Kernels& k, const Values& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  Values work = sentinels(2 * n), out = sentinels(2 * n);
  ameq::fft::complexTransformWith(k, x.data(), kShort ? n + 3 : 2 * n, work.data(), out.data(),
                                  nfft, kInverse, true);
  return joined({&out, &work});
}

template <bool kHalfOnly>
Values pairRun(const Kernels& k, const Values& x, int32_t nfft) {
  // b takes its size from a, which is already built because declarators are initialized from left
  // to right.
  Values a = sentinels(2 * static_cast<std::size_t>(nfft)), b = sentinels(a.size());
  ameq::fft::complexPairTransformWith(k, x.data(), nfft, a.data(), b.data(), nfft, kHalfOnly);
  return joined({&a, &b});
}

template <bool kHalfOnly, bool kShort>
Values realRun(const Kernels& k, const Values& x, int32_t nfft) {
  Values out = sentinels(2 * static_cast<std::size_t>(nfft));
  // nfft / 2 + 1 is odd from size 4 on (3, 5, 9); at size 2 it would be the full, even count, so
  // the table starts this case at 4.
  ameq::fft::realForwardWith(k, x.data(), kShort ? nfft / 2 + 1 : nfft, out.data(), nfft,
                             kHalfOnly);
  return out;
}

Values realInverseRun(const Kernels& k, const Values& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  Values work = sentinels(2 * n), out = sentinels(n);
  ameq::fft::realInverseWith(k, x.data(), work.data(), out.data(), nfft);
  return joined({&out, &work});
}

Values powerRun(const Kernels& k, const Values& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  Values spectrum = sentinels(2 * n), psd = sentinels(n / 2 + 1), db = sentinels(n / 2 + 1);
  ameq::fft::powerSpectrumWith(k, x.data(), spectrum.data(), psd.data(), db.data(), nfft);
  return joined({&spectrum, &psd, &db});
}

// The flags are template arguments, so that every entry fits one plain function pointer type.
const struct {
  const char* name;
  Values (*run)(const Kernels&, const Values&, int32_t);
  int32_t smallest;
} kTransforms[] = {
    {"cFFT-forward", complexRun<false, false>, 2},
    {"cFFT-inverse", complexRun<true, false>, 2},
    {"cFFT-forward-short", complexRun<false, true>, 2},
    {"cFFT-inverse-short", complexRun<true, true>, 2},
    {"cdFFT", pairRun<false>, 2},
    {"cdFFT-halfOnly", pairRun<true>, 2},
    {"rFFT", realRun<false, false>, 2},
    {"rFFT-halfOnly", realRun<true, false>, 2},
    {"rFFT-odd-count", realRun<false, true>, 4},
    {"rIFFT", realInverseRun, 2},
    {"rPSD", powerRun, 2},
};

}  // namespace

void dumpTransforms(Record& record, const Kernels& loops, int32_t largest) {
  // largest must stay below 2^30, or the last doubling leaves int32_t.
  for (int32_t nfft = 2; nfft <= largest; nfft *= 2) {
    for (bool hostile : {false, true}) {
      // The two extra doubles serve the short complex run at nfft 2, which reads 5.
      const std::size_t doubles = 2 * static_cast<std::size_t>(nfft) + 2;
      const Values x = hostile ? hostileInputs(doubles, nfft + 7) : inputs(doubles, nfft);
      // All transforms of one size and kind read the same x, which they take as const.
      for (const auto& t : kTransforms) {
        if (nfft < t.smallest) continue;
        record.add(std::string(t.name) + (hostile ? "-hostile-" : "-") + std::to_string(nfft),
                   t.run(loops, x, nfft));
      }
    }
  }
}

}  // namespace exactness
