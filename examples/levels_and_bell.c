/* The level response of an impulse response, smoothed to 1/6 octave, and a bell applied to a
 * signal: the calls an auto-EQ host makes first. */
#include <ameq.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* ir: n samples at 48 kHz; levelDb: nfft/2 + 1 values. Returns 0 on success. */
static int smoothedLevels(const double *ir, int32_t n, int32_t nfft, double *levelDb) {
  double *spectrum = malloc(2 * (size_t)nfft * sizeof(double)); /* rFFT's upper half is scratch */
  double *raw = malloc(((size_t)nfft / 2 + 1) * sizeof(double));
  if (!spectrum || !raw) {
    free(spectrum);
    free(raw);
    return -1;
  }
  rFFT(ir, n, spectrum, nfft, AMEQ_HALF_SPECTRUM); /* bins 0 .. nfft/2, DC first */
  fdMagndB(spectrum, raw, nfft / 2 + 1);           /* 10*log10(re^2 + im^2 + 1e-20) */
  fdHannSmoothing(raw, levelDb, 1.0 / 6, AMEQ_FULL_BAND, 0.0, 0.0, 48000, nfft);
  free(spectrum);
  free(raw);
  return 0;
}

/* A 6 dB boost at 1 kHz, Q index 16 (Q 1), applied in place to a signal at 48 kHz. */
static void boost(double *signal, int32_t n) {
  const int32_t freqHz = 1000, gainIdx = 42, qIdx = 16;
  tdIirBellFiltering(&freqHz, &gainIdx, &qIdx, 1, signal, n, AMEQ_BELL_NATIVE_RATE);
}

int main(void) {
  enum { kN = 4096 };
  static double signal[kN], levelDb[kN / 2 + 1];
  const int32_t bin1k = (int32_t)(1000.0 * kN / 48000 + 0.5);
  signal[0] = 1.0; /* a unit pulse: its spectrum is flat at 0 dB */
  boost(signal, kN);
  if (smoothedLevels(signal, kN, kN, levelDb) != 0) return 1;
  printf("ameq %s: %.2f dB at DC, %.2f dB at 1 kHz (a %.1f dB bell at Q %.2f)\n",
         AMEQ_VERSION_STRING, levelDb[0], levelDb[bin1k], ameq_gain_db_grid[42], ameq_q_grid[16]);
  /* The bell leaves DC alone and lifts 1 kHz by nearly its 6 dB (smoothing flattens the peak). */
  return fabs(levelDb[0]) < 0.01 && levelDb[bin1k] > 5.0 && levelDb[bin1k] < 6.01 ? 0 : 1;
}
