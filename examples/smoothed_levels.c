/* The README's example: the level response of an impulse response, smoothed to 1/6 octave, and
   a bell applied to a signal. */
#include <ameq.h>
#include <stdlib.h>

/* ir: n samples at 48 kHz; levelDb: nfft/2 + 1 values. Returns 0 on success. */
int smoothedLevels(const double *ir, int32_t n, int32_t nfft, double *levelDb) {
  double *spectrum = malloc(2 * (size_t)nfft * sizeof(double));
  double *raw = malloc(((size_t)nfft / 2 + 1) * sizeof(double));
  if (!spectrum || !raw) { free(spectrum); free(raw); return -1; }
  rFFT(ir, n, spectrum, nfft, AMEQ_HALF_SPECTRUM);  /* half spectrum, DC first */
  fdMagndB(spectrum, raw, nfft / 2 + 1);        /* 10*log10(re^2 + im^2 + 1e-20) */
  fdHannSmoothing(raw, levelDb, 1.0 / 6, AMEQ_FULL_BAND, 0.0, 0.0, 48000, nfft);
  free(spectrum);
  free(raw);
  return 0;
}

/* A 6 dB boost at 1 kHz, Q index 16 (Q 1), applied in place to a signal at 48 kHz. */
void boost(double *signal, int32_t n) {
  const int32_t freqHz = 1000, gainIdx = 42, qIdx = 16;
  tdIirBellFiltering(&freqHz, &gainIdx, &qIdx, 1, signal, n, 48000);
}

/* The example run on an impulse: its level is flat at 0 dB, smoothed or not, and the boosted
   impulse has 6 dB at 1 kHz. Exits 0 when every figure is as stated. */
#include <math.h>
#include <stdio.h>

int main(void) {
  enum { N = 4096, NFFT = 4096 };
  static double ir[N], levelDb[NFFT / 2 + 1], spectrum[2 * NFFT], boosted[NFFT / 2 + 1];
  int32_t k;
  int failures = 0;
  ir[0] = 1.0;
  if (smoothedLevels(ir, N, NFFT, levelDb) != 0) return 1;
  for (k = 1; k < NFFT / 2; ++k)
    if (fabs(levelDb[k]) > 1e-6) {
      printf("smoothed level of an impulse at bin %d: %g dB, not 0\n", (int)k, levelDb[k]);
      ++failures;
      break;
    }

  boost(ir, N);
  rFFT(ir, N, spectrum, NFFT, AMEQ_HALF_SPECTRUM);
  fdMagndB(spectrum, boosted, NFFT / 2 + 1);
  k = (int32_t)(1000.0 * NFFT / 48000 + 0.5); /* the bin nearest 1 kHz */
  if (fabs(boosted[k] - 6.0) > 0.05) {
    printf("boost at %.1f Hz: %.3f dB, not 6\n", k * 48000.0 / NFFT, boosted[k]);
    ++failures;
  }
  if (fabs(boosted[1]) > 0.05 || fabs(boosted[NFFT / 2 - 1]) > 0.5) {
    printf("boost far from 1 kHz: %.3f dB at %.1f Hz, %.3f dB at %.1f Hz\n", boosted[1], 48000.0 / NFFT,
           boosted[NFFT / 2 - 1], (NFFT / 2 - 1) * 48000.0 / NFFT);
    ++failures;
  }
  printf("smoothed levels and a boost: %s\n", failures ? "FAILED" : "ok");
  return failures != 0;
}
