// exactness_dump: the digests of what the library computes, for comparing builds bit for bit
// (another architecture, another set of loops). Every run writes the same lines in the same order,
// so two dumps are equal exactly when every case gave the same bits (NaNs aside, see record.h).
//   exactness_dump --list                      the sets of loops this processor runs, one a line
//   exactness_dump --set NAME [--largest N]    the transforms (sizes 2 .. N, 65536 unless given)
//                                              and the smoothing with set NAME; "reference" is the
//                                              smoothing's one-bin-at-a-time definition beside the
//                                              plain transform loops
//   exactness_dump --exports                   every export, as an application calls it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vector_paths.h"
#include "fft/kernels.h"
#include "record.h"
#include "smoothing/kernels.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: exactness_dump --list | --set NAME [--largest N] | --exports\n");
  return 2;
}

int dumpSet(const std::string& name, int32_t largest) {
  exactness::Record record(stdout);
  if (name == "reference") {
    exactness::dumpTransforms(record, ameq::fft::passes::plainLoops, largest);
    exactness::dumpSmoothing(record, ameq::smoothing::referenceLoops);
    return 0;
  }
  for (const ameq::LoopSet& set : ameq::builtLoopSets()) {
    if (name != set.name) continue;
    if (!set.runs()) break;
    exactness::dumpTransforms(record, *set.fft, largest);
    exactness::dumpSmoothing(record, *set.smoothing);
    return 0;
  }
  std::fprintf(stderr, "exactness_dump: no set of loops named %s runs here\n", name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    std::printf("reference\n");
    for (const ameq::LoopSet& set : ameq::builtLoopSets())
      if (set.runs()) std::printf("%s\n", set.name);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--exports") == 0) {
    exactness::Record record(stdout);
    exactness::dumpExports(record);
    return 0;
  }
  if ((argc == 3 || argc == 5) && std::strcmp(argv[1], "--set") == 0) {
    int32_t largest = 65536;
    if (argc == 5) {
      if (std::strcmp(argv[3], "--largest") != 0) return usage();
      largest = static_cast<int32_t>(std::atoi(argv[4]));
      if (largest < 2 || largest > (1 << 23)) return usage();
    }
    return dumpSet(argv[2], largest);
  }
  return usage();
}
