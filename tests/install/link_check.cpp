// A C++ host of the installed library.
#include <ameq.h>

#include <cstdio>
#include <vector>

int main() {
  std::vector<double> freq{0.0, 500.0, 1000.0}, out(3);
  fdBellMagndB(1000.0, -3.0, 2.0, freq.data(), out.data(), 3);
  if (out[0] != 0.0 || out[2] != -3.0) {
    std::fprintf(stderr, "C++ host: unexpected results\n");
    return 1;
  }
  std::printf("C++ host: ok\n");
  return 0;
}
