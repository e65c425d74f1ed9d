/* A C99 host of the installed library: calls exports and checks what they return. */
#include <ameq.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  double freq[3] = {0.0, 1000.0, 2000.0};
  double out[3];
  int32_t f = 1000, g = 30, q = 16;
  double x[4] = {1.0, 0.5, -0.25, 0.0};
  fdBellMagndB(1000.0, 6.0, 1.0, freq, out, 3);
  tdIirBellFiltering(&f, &g, &q, 1, x, 4, 48000);
  if (out[0] != 0.0 || out[1] != 6.0 || fabs(out[2] - 6.0 / 3.25) > 1e-12 || fabs(x[1] - 0.5) > 1e-12) {
    fprintf(stderr, "C host: unexpected results\n");
    return 1;
  }
  /* The installed headers beside ameq.h: version, bell grid and codes. */
  {
    char version[48];
    sprintf(version, "%d.%d.%d", AMEQ_VERSION_MAJOR, AMEQ_VERSION_MINOR, AMEQ_VERSION_PATCH);
    if (strcmp(version, AMEQ_VERSION_STRING) != 0 || ameq_q_grid[AMEQ_Q_IDX_MAX] != 128.0 ||
        ameq_gain_db_grid[AMEQ_GAIN_IDX_FLAT] != 0.0 || ameq_bell_design_rate(61) != 96000.0 ||
        ameq_effective_bell_q(AMEQ_GAIN_IDX_FLAT, 1.0) != 1.9799 || AMEQ_FIR_CUT_MIN_PHASE != 5) {
      fprintf(stderr, "C host: unexpected grid or version %s\n", AMEQ_VERSION_STRING);
      return 1;
    }
  }
  printf("C host: ok (ameq %s)\n", AMEQ_VERSION_STRING);
  return 0;
}
