// A C++ host of the installed library.
#include <ameq.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
  std::vector<double> freq{0.0, 500.0, 1000.0}, out(3);
  // The bell is centred on 1000 Hz, so out[2] must equal the full -3 dB gain and out[0], at 0 Hz,
  // must stay 0.
  fdBellMagndB(1000.0, -3.0, 2.0, freq.data(), out.data(), 3);
  const std::string version = std::to_string(AMEQ_VERSION_MAJOR) + "." + std::to_string(AMEQ_VERSION_MINOR) +
                              "." + std::to_string(AMEQ_VERSION_PATCH);
  // These comparisons are exact, with no tolerance; out[1], at 500 Hz, is computed but not
  // compared.
  if (out[0] != 0.0 || out[2] != -3.0 || version != AMEQ_VERSION_STRING || ameq_q_grid[16] != 1.0 ||
      ameq_gain_lin_grid[AMEQ_GAIN_IDX_MAX] != 5.6234 || ameq_bell_design_rate(20) != 88000.0) {
    std::fprintf(stderr, "C++ host: unexpected results\n");
    return 1;
  }
  std::printf("C++ host: ok\n");
  return 0;
}
