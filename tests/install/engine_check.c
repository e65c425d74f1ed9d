/* A C99 host of the installed engine: fits bells to a response given as arrays, reads the result
 * and writes the bell file to memory, as an application calling libameq_autoeq would. */
#include <ameq_autoeq.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#define POINTS 200

static int fail(const char* what) {
  fprintf(stderr, "C engine host: %s\n", what);
  return 1;
}

int main(void) {
  double freq[POINTS], level[POINTS];
  int i;
  /* 20 Hz to 20 kHz, log spaced, with a 6 dB room mode at 60 Hz and a dip at 2 kHz. */
  for (i = 0; i < POINTS; ++i) {
    const double f = 20.0 * pow(1000.0, (double)i / (POINTS - 1));
    freq[i] = f;
    level[i] = 80.0 + 6.0 / (1.0 + pow(4.0 * log2(f / 60.0), 2.0)) - 4.0 / (1.0 + pow(3.0 * log2(f / 2000.0), 2.0));
  }
  {
    ameq_aeq_options* options = ameq_aeq_options_new();
    ameq_aeq_measurement* m = ameq_aeq_measurement_response(freq, level, NULL, POINTS, "arrays");
    ameq_aeq_result* r;
    char* bells;
    size_t size = 0;
    double fc = 0, gain = 0, q = 0;
    if (!options || !m) return fail("out of memory");
    if (ameq_aeq_options_set(options, "bells", "4") != AMEQ_AEQ_OK || ameq_aeq_options_set(options, "fir-taps", "0"))
      return fail(ameq_aeq_options_message(options));
    if (ameq_aeq_options_set(options, "bells", "99") != AMEQ_AEQ_INPUT_ERROR) return fail("61 bells accepted");
    r = ameq_aeq_fit(m, options);
    if (ameq_aeq_result_status(r) != AMEQ_AEQ_OK) return fail(ameq_aeq_result_message(r));
    if (ameq_aeq_result_bell_count(r) < 1 || ameq_aeq_result_bell_count(r) > 4) return fail("bell count");
    if (!ameq_aeq_result_bell(r, 0, &fc, &gain, &q) || fc < 40 || fc > 90 || gain >= 0) return fail("first bell");
    if (!(ameq_aeq_result_figure(r, "rms_after") < ameq_aeq_result_figure(r, "rms_before"))) return fail("figures");
    bells = ameq_aeq_result_write(r, "bells.txt", NULL, 0, &size);
    if (!bells || size != strlen(bells) || strstr(bells, "Filter 1: ON PK Fc") == NULL) return fail("bells.txt");
    printf("C engine host: ok (%d bells, first at %.0f Hz %.1f dB Q %.2f, engine %s)\n",
           (int)ameq_aeq_result_bell_count(r), fc, gain, q, ameq_aeq_version());
    ameq_aeq_free(bells);
    ameq_aeq_result_free(r);
    ameq_aeq_measurement_free(m);
    ameq_aeq_options_free(options);
  }
  return 0;
}
