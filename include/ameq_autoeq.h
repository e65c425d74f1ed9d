/*
 * ameq_autoeq: the auto-EQ engine of ameq as a library (libameq_autoeq), over libameq.
 *
 * From a loudspeaker-in-room measurement to a correction: the response analysed and smoothed, the
 * band checked and trimmed at roll-offs, a target, bells fitted on the library's grid within the
 * limits on what is written (Q, summed boost), verified by filtering, and an FIR for what the bells
 * leave; or the same for the average of several measurement positions. The command-line tool
 * ameq-autoeq is a thin client of this interface; so is the Python package's ameq.eq.
 *
 * The pieces, each an opaque object that the caller owns and frees:
 *  - ameq_aeq_options: every setting, by the name of the tool's long option ("bells", "band",
 *    "max-q", ...). The table of options (ameq_aeq_option_name and its neighbours) is the one home
 *    of every default and help text; options added later extend the table, not the ABI.
 *  - ameq_aeq_measurement: an impulse response at a rate, a frequency response from arrays, or
 *    response text read from a buffer. A measurement that cannot be used is still an object: it
 *    holds an input-error status and a message, and a fit of it fails with them.
 *  - ameq_aeq_result: what ameq_aeq_fit or ameq_aeq_fit_average made of it: a status and a message,
 *    the bells (standard form and grid), the preamp, the curves, the FIR, the figures, the notes,
 *    and the writers of every output format to memory.
 *
 * Conventions that hold for every function:
 *  - Status codes: AMEQ_AEQ_OK (0); AMEQ_AEQ_RUN_ERROR (1), a run that could not finish (memory);
 *    AMEQ_AEQ_INPUT_ERROR (2), input or settings that cannot be used (the message names the option
 *    or the measurement and the problem). They are the tool's exit statuses.
 *  - Strings are NUL-terminated UTF-8. A returned `const char*` belongs to the object it came from
 *    and stays valid until that object is freed or (for options) changed; a returned `char*` or
 *    `uint8_t*` buffer belongs to the caller, who frees it with ameq_aeq_free.
 *  - Arrays passed in are copied: the engine keeps no pointer to a caller's array after a call.
 *    Returned `const double*` arrays belong to the result.
 *  - NULL objects: every function accepts NULL for its object and then does nothing and returns
 *    the neutral value (0, NULL, NaN, or AMEQ_AEQ_INPUT_ERROR where a status is returned).
 *  - Errors never escape as exceptions: every function is noexcept. A failed allocation of an
 *    object returns NULL; inside a fit it gives AMEQ_AEQ_RUN_ERROR.
 *  - Threads: no global state. Functions may run concurrently on different objects; one object may
 *    be read (const functions) from several threads at once, but not changed while it is read. A fit
 *    only reads its measurement and options. The engine starts threads of its own inside a fit (the
 *    smoothing runs in nine pieces) and joins them before it returns.
 *  - Rates: the library's bells are designed for 48000 Hz and 96000 Hz, so the engine fits at those
 *    two rates only. An impulse response at another rate is refused by ameq_aeq_measurement_impulse
 *    with a message that names ameq_aeq_measurement_impulse_resampled, which resamples it (below
 *    88200 Hz to 48000 Hz, else to 96000 Hz) and keeps its own rate: the bells are then written in
 *    standard form for that rate and the FIR is resampled back to it. The resampling entries (and
 *    the reader of audio file bytes) are the engine's I/O layer (libsamplerate, libsndfile); the
 *    rest of the engine uses only libameq and the C++ standard library.
 *
 * The arithmetic of every numeric step is libameq's (ameq.h), called as an application calls it.
 */
#ifndef AMEQ_AUTOEQ_H
#define AMEQ_AUTOEQ_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(AMEQ_AEQ_BUILDING_LIBRARY)
#    define AMEQ_AEQ_API __declspec(dllexport)
#  else
#    define AMEQ_AEQ_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define AMEQ_AEQ_API __attribute__((visibility("default")))
#else
#  define AMEQ_AEQ_API
#endif

#if defined(__cplusplus)
#  define AMEQ_AEQ_NOEXCEPT noexcept
extern "C" {
#else
#  define AMEQ_AEQ_NOEXCEPT
#endif

/* ---- Status ----------------------------------------------------------------------------------- */

#define AMEQ_AEQ_OK 0
#define AMEQ_AEQ_RUN_ERROR 1
#define AMEQ_AEQ_INPUT_ERROR 2

typedef struct ameq_aeq_options ameq_aeq_options;
typedef struct ameq_aeq_measurement ameq_aeq_measurement;
typedef struct ameq_aeq_result ameq_aeq_result;

/* Frees a buffer returned by the engine (ameq_aeq_result_write, ameq_aeq_options_get). NULL: nothing. */
AMEQ_AEQ_API void ameq_aeq_free(void* buffer) AMEQ_AEQ_NOEXCEPT;

/* The engine's version, "MAJOR.MINOR.PATCH" (the same as libameq's). */
AMEQ_AEQ_API const char* ameq_aeq_version(void) AMEQ_AEQ_NOEXCEPT;

/* ---- The table of options ----------------------------------------------------------------------
 * Options are numbered 0 .. ameq_aeq_option_count() - 1, in the order the tool's --help lists them.
 * For each: its name (the tool's long option without the dashes), the form of its value as help
 * shows it ("N", "LO HI", "OCT", ...), its default as text in the form ameq_aeq_options_set takes
 * (a new object holds it), and a help text (lines separated by '\n', no trailing newline).
 * An index outside the table gives NULL. The strings are static. */
AMEQ_AEQ_API int32_t ameq_aeq_option_count(void) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_option_name(int32_t index) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_option_value_form(int32_t index) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_option_default(int32_t index) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_option_help(int32_t index) AMEQ_AEQ_NOEXCEPT;
/* The index of an option by name, or -1. */
AMEQ_AEQ_API int32_t ameq_aeq_option_find(const char* name) AMEQ_AEQ_NOEXCEPT;

/* ---- Options -------------------------------------------------------------------------------------
 * The options of a fit, every one at its default on a new object. The options known today:
 *   fs          rate a frequency response is analysed at: 48000 or 96000
 *   columns     response text: "F,L" (no phase), "F,L,P" or "F,L,auto" (the phase in column 3 when
 *               it holds a number that no heading names as something else), columns from 1
 *   channel     audio input: the channel read, from 1 (the tool's; ameq_aeq_measurement_audio
 *               takes it as an argument)
 *   bells       largest number of bells, 0 .. 60
 *   band        correction band "LO HI" in Hz, LO < HI
 *   tilt        target tilt, dB per octave, -6 .. 6, pivoting at the band's centre (log scale)
 *   target      what the correction aims at: "flat", "room" (an in-room house curve), the path
 *               of a response text file (read when set, with the "columns" in force; read again
 *               when "columns" is set after it), or the points themselves, "points:" and rows of
 *               frequency and level separated by semicolons ("points:20 6;1000 0;20000 -4"; for
 *               arrays, each number in a form that reads back exactly); only its shape matters
 *   bass-boost  a low shelf on the target, "G[,FC[,Q]]" (dB, Hz: 105, Q: 0.7); "0" none
 *   treble-boost  a high shelf on the target, "G[,FC[,Q]]" (dB, Hz: 10000, Q: 0.7); "0" none
 *   mic-cal     the path of a microphone calibration file (read when set), its points as for
 *               target, or "none"; subtracted from every measurement before anything else
 *   smoothing   smoothing width in octaves, a number or a fraction such as 1/6, 0 .. 2
 *   max-q       largest Q written, above 0 and at most 128
 *   max-boost   largest summed boost of the bells (and of bells and FIR), dB, 0 .. 15
 *   rolloff     band ends this far below the passband level are not corrected, dB, 3 .. 200
 *   fir-taps    FIR length, 0 (none) or even and at least 96
 *   fir-mode    minimum (5), linear (4), energy (3), 1, 2 or 0
 *   kind        what was measured: room (default), nearfield or headphone
 *   transition  room: the top of the modal range in Hz, 0 (from the decay) or 50 .. 2000
 *   null-depth  room, nearfield: a dip this deep (dB, 1 .. 60) ...
 *   null-width  ... and at most this wide at half depth (octaves) gets no boost
 *   wide-max-q  room: largest Q of a bell centred above the transition
 *   boost-max-q room: largest Q of a boost
 *   average     several positions: db, amplitude or power
 * ameq_aeq_option_count and its neighbours list them with their defaults and help. */

/* A new set of options at the defaults; NULL when out of memory. */
AMEQ_AEQ_API ameq_aeq_options* ameq_aeq_options_new(void) AMEQ_AEQ_NOEXCEPT;
/* A copy (values, which were given, the last message); NULL when out of memory or options is NULL. */
AMEQ_AEQ_API ameq_aeq_options* ameq_aeq_options_copy(const ameq_aeq_options* options) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API void ameq_aeq_options_free(ameq_aeq_options* options) AMEQ_AEQ_NOEXCEPT;

/* Sets an option from text, as the tool's command line gives it ("band": "20 20000", "smoothing":
 * "1/6", "fir-mode": "linear"). Returns AMEQ_AEQ_OK, or AMEQ_AEQ_INPUT_ERROR for an unknown name
 * or a value out of range, leaving the option as it was; ameq_aeq_options_message then tells why,
 * in the tool's words ("--bells: the number of bells must lie in 0 .. 60"). An option set is
 * marked as given (some checks depend on it: a band given is not narrowed for a low input rate). */
AMEQ_AEQ_API int32_t ameq_aeq_options_set(ameq_aeq_options* options, const char* name,
                                          const char* value) AMEQ_AEQ_NOEXCEPT;
/* The same from a number, for the options whose value is one number (all but band, columns and
 * average; fir-mode by its number): bells 12.0, max-q 6.5. A whole-number option refuses a
 * fraction. */
AMEQ_AEQ_API int32_t ameq_aeq_options_set_number(ameq_aeq_options* options, const char* name,
                                                 double value) AMEQ_AEQ_NOEXCEPT;
/* The band in Hz. */
AMEQ_AEQ_API int32_t ameq_aeq_options_set_band(ameq_aeq_options* options, double lo_hz,
                                               double hi_hz) AMEQ_AEQ_NOEXCEPT;
/* An option's value as text in the form ameq_aeq_options_set takes (a canonical form: "fir-mode"
 * as its number), in a buffer the caller frees with ameq_aeq_free; NULL for an unknown name. */
AMEQ_AEQ_API char* ameq_aeq_options_get(const ameq_aeq_options* options, const char* name) AMEQ_AEQ_NOEXCEPT;
/* An option whose value is one number; NaN for an unknown name or one of another kind. */
AMEQ_AEQ_API double ameq_aeq_options_get_number(const ameq_aeq_options* options, const char* name) AMEQ_AEQ_NOEXCEPT;
/* 1 when the option was set since the object was made, 0 when not or unknown. */
AMEQ_AEQ_API int32_t ameq_aeq_options_given(const ameq_aeq_options* options, const char* name) AMEQ_AEQ_NOEXCEPT;
/* Why the last set failed ("" after a success). */
AMEQ_AEQ_API const char* ameq_aeq_options_message(const ameq_aeq_options* options) AMEQ_AEQ_NOEXCEPT;

/* ---- Measurements --------------------------------------------------------------------------------
 * Each constructor copies what it is given and returns a new object (NULL only when out of memory),
 * holding either a usable measurement or an input error with its message. `name` is how messages and
 * the plot's title name the measurement (NULL: "measurement"). */

/* An impulse response of n samples (full scale +-1) at fs, which must be 48000 or 96000 (else an
 * input error naming ameq_aeq_measurement_impulse_resampled). It is analysed from 5 ms before its
 * peak; its mixing time is found. */
AMEQ_AEQ_API ameq_aeq_measurement* ameq_aeq_measurement_impulse(const double* ir, int32_t n, int32_t fs,
                                                                const char* name) AMEQ_AEQ_NOEXCEPT;
/* A frequency response of n points: freq_hz strictly ascending and >= 0, level_db finite, phase_deg
 * in degrees or NULL (no phase: minimum-phase interpolation). It is analysed at the "fs" option's
 * rate. The band is narrowed to the points' range, with a note. */
AMEQ_AEQ_API ameq_aeq_measurement* ameq_aeq_measurement_response(const double* freq_hz, const double* level_db,
                                                                 const double* phase_deg, int32_t n,
                                                                 const char* name) AMEQ_AEQ_NOEXCEPT;
/* Response text, as measurement programs export it (UTF-8 or UTF-16, fields separated by spaces,
 * tabs, commas or semicolons, decimal commas between semicolons, headers and comments skipped, rows
 * sorted and merged with a note), from size bytes. options supplies "columns" (NULL: defaults). An
 * unreadable text is an input error naming the line. */
AMEQ_AEQ_API ameq_aeq_measurement* ameq_aeq_measurement_text(const char* bytes, size_t size, const char* name,
                                                             const ameq_aeq_options* options) AMEQ_AEQ_NOEXCEPT;
/* I/O layer. An impulse response at any rate from 8000 to 768000 Hz, resampled to the fit rate
 * (48000 below 88200 Hz, else 96000) with best-quality sinc interpolation when it is not at it. Its
 * own rate is kept: the bells are written in standard form for it and the FIR is resampled back to
 * it; below the fit rate the band ends at 0.95 of its Nyquist frequency unless "band" was given. */
AMEQ_AEQ_API ameq_aeq_measurement* ameq_aeq_measurement_impulse_resampled(const double* ir, int32_t n, int32_t fs,
                                                                          const char* name) AMEQ_AEQ_NOEXCEPT;
/* I/O layer. The bytes of an audio file (WAV, FLAC, AIFF or another format libsndfile reads), channel
 * `channel` (1 = first), resampled as ameq_aeq_measurement_impulse_resampled does. Clipped samples,
 * a header that declares more frames than there are, or none, are notes. */
AMEQ_AEQ_API ameq_aeq_measurement* ameq_aeq_measurement_audio(const void* bytes, size_t size, int32_t channel,
                                                              const char* name) AMEQ_AEQ_NOEXCEPT;
/* 1 when the bytes start like an audio container the I/O layer reads (RIFF, RF64, FORM, fLaC, ...). */
AMEQ_AEQ_API int32_t ameq_aeq_looks_like_audio(const void* bytes, size_t size) AMEQ_AEQ_NOEXCEPT;

AMEQ_AEQ_API void ameq_aeq_measurement_free(ameq_aeq_measurement* m) AMEQ_AEQ_NOEXCEPT;
/* AMEQ_AEQ_OK, or AMEQ_AEQ_INPUT_ERROR with its message ("" when OK). */
AMEQ_AEQ_API int32_t ameq_aeq_measurement_status(const ameq_aeq_measurement* m) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_measurement_message(const ameq_aeq_measurement* m) AMEQ_AEQ_NOEXCEPT;
/* How the outputs describe it: "room.wav (impulse response, 30000 samples at 44100 Hz)". */
AMEQ_AEQ_API const char* ameq_aeq_measurement_description(const ameq_aeq_measurement* m) AMEQ_AEQ_NOEXCEPT;
/* Its own rate (the file's, for a resampled one; 0 for a frequency response, whose rate is the "fs"
 * option's); and 1 for an impulse response, 0 for a frequency response. */
AMEQ_AEQ_API int32_t ameq_aeq_measurement_rate(const ameq_aeq_measurement* m) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API int32_t ameq_aeq_measurement_is_impulse(const ameq_aeq_measurement* m) AMEQ_AEQ_NOEXCEPT;

/* ---- The fit ------------------------------------------------------------------------------------- */

/* Runs the whole analysis and fit of one measurement with the options (NULL: defaults). Returns a
 * result (NULL only when out of memory) whose status says whether it succeeded: an input error for a
 * measurement that holds one or settings it cannot meet (a band outside what it covers, an FIR
 * longer than the analysis), a run error when memory ran out. The same measurement and options
 * give the same result to the last bit, in the tool, in Python and in C. */
AMEQ_AEQ_API ameq_aeq_result* ameq_aeq_fit(const ameq_aeq_measurement* m, const ameq_aeq_options* options) AMEQ_AEQ_NOEXCEPT;

/* One correction for count >= 2 positions: each analysed and levelled to its own passband level,
 * the levels averaged in the "average" option's domain with the weights (count values >= 0, not all
 * 0; NULL: equal), bells fitted to the average, each position judged through them. No FIR. The
 * positions share the lowest rate among them: an impulse response at a higher one is resampled
 * when it was made by the I/O layer (ameq_aeq_measurement_impulse_resampled or _audio), else the
 * fit is an input error. */
AMEQ_AEQ_API ameq_aeq_result* ameq_aeq_fit_average(const ameq_aeq_measurement* const* positions, int32_t count,
                                                   const double* weights,
                                                   const ameq_aeq_options* options) AMEQ_AEQ_NOEXCEPT;

AMEQ_AEQ_API void ameq_aeq_result_free(ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API int32_t ameq_aeq_result_status(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_result_message(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;

/* The rest reads a successful result (on a failed one: 0, NULL, NaN). */

/* The rate the bells were fitted at (48000 or 96000), and the rate they apply at as written (the
 * measurement's own rate; for an average, the positions' if they share one, else 0). */
AMEQ_AEQ_API int32_t ameq_aeq_result_fit_rate(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API int32_t ameq_aeq_result_input_rate(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;

/* The bells written, in order of frequency. Bell i (0 .. count - 1) in standard form: the peaking
 * section of equaliser software (H(s) = (s^2 + s*A/Q + 1)/(s^2 + s/(A*Q) + 1), A = 10^(gain/40),
 * bilinear, pre-warped to fc), which applies at the rate the equaliser runs at; unrounded (bells.txt
 * writes Q with two decimals, three below 1). And on the library's grid at the fit rate. Returns 1,
 * or 0 for an index outside and writes nothing; any output pointer may be NULL. */
AMEQ_AEQ_API int32_t ameq_aeq_result_bell_count(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API int32_t ameq_aeq_result_bell(const ameq_aeq_result* r, int32_t i, double* fc_hz, double* gain_db,
                                          double* q) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API int32_t ameq_aeq_result_bell_grid(const ameq_aeq_result* r, int32_t i, int32_t* freq_hz,
                                               int32_t* gain_idx, int32_t* q_idx) AMEQ_AEQ_NOEXCEPT;
/* The preamp of bells.txt and the equaliser files (dB, <= 0): the largest boost of the chain they
 * hold (bells and FIR together, at every equaliser rate written), rounded up to 0.1 dB (and on a
 * device's preamp grid with option "eq"); the figure "bells_preamp_db" is that of the bells alone. */
AMEQ_AEQ_API double ameq_aeq_result_preamp_db(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;

/* The curves, each ameq_aeq_result_bins values, one per bin k of the analysis (frequency k*fs/nfft,
 * k = 0 .. nfft/2), by name: "freq" (Hz); dB relative to the passband level: "measured",
 * "smoothed", "target", "corrected" (the smoothed response measured again through the bells),
 * "fir_corrected" (through bells and FIR); the EQ in dB: "bells_eq", "total_eq" (bells and FIR),
 * "fir" (the FIR's level; absent without FIR); "weight" (the fit's window, 0 .. 1). NULL for an
 * absent curve or unknown name. ameq_aeq_result_curve_name(i) lists the names, NULL past the end. */
AMEQ_AEQ_API int32_t ameq_aeq_result_bins(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const double* ameq_aeq_result_curve(const ameq_aeq_result* r, const char* name) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_result_curve_name(int32_t i) AMEQ_AEQ_NOEXCEPT;

/* The FIR as fir.wav holds it: taps at the rate it is written at (the input's), its lead in samples
 * at that rate (the tap of time zero), 0 taps without an FIR. */
AMEQ_AEQ_API int32_t ameq_aeq_result_fir_taps(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const double* ameq_aeq_result_fir(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API int32_t ameq_aeq_result_fir_rate(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API int32_t ameq_aeq_result_fir_lead(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;

/* Every printed figure, by name (NaN for an unknown name or one the result does not have):
 *   rms_before, rms_after_greedy, rms_after, rms_with_fir   flat RMS from the target over the band,
 *                                                           mean removed, dB (as the summary prints)
 *   rms_corr_start, rms_greedy, rms_refined                 the fit's own error, dB
 *   band_lo, band_hi                                        the band corrected, Hz
 *   passband_db                                             the level the curves are referred to
 *   bells_peak_db, headroom_db, preamp_db, bells_preamp_db  boosts and preamps, dB
 *   mixing_time_ms                                          NaN when none was found
 *   greedy_seconds, refine_seconds                          fitting times (vary from run to run)
 *   greedy_written, bells_dropped                           1 or 0
 *   transition_hz                                           a room's top of the modal range, Hz
 *   rms_modal_before, rms_modal_after, rms_modal_with_fir   the same RMS from the band's lower edge
 *   rms_above_before, rms_above_after, rms_above_with_fir   to the transition and from it to the
 *                                                           upper edge, each mean removed; NaN
 *                                                           without a transition (nearfield,
 *                                                           headphone), *_with_fir without an FIR
 *   positions                                               an average's count, else NaN
 * ameq_aeq_result_figure_name(i) lists the names, NULL past the end. */
AMEQ_AEQ_API double ameq_aeq_result_figure(const ameq_aeq_result* r, const char* name) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_result_figure_name(int32_t i) AMEQ_AEQ_NOEXCEPT;
/* Why the greedy loop stopped, in words. */
AMEQ_AEQ_API const char* ameq_aeq_result_stop_reason(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;

/* The notes and warnings, in order (the measurement's, then the fit's), each starting "note: " or
 * "warning: ": a band narrowed, a part dropped and why, a resampling. Also on a failed result, where
 * they are the notes made before the failure. */
AMEQ_AEQ_API int32_t ameq_aeq_result_note_count(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_result_note(const ameq_aeq_result* r, int32_t i) AMEQ_AEQ_NOEXCEPT;

/* ---- Writers ---------------------------------------------------------------------------------------
 * An output of the result in a format, as bytes in a new buffer (NUL-terminated after *size bytes,
 * freed with ameq_aeq_free), by the format's name:
 *   "bells.txt"      the bells for equaliser software, with the preamp
 *   "response.csv"   the curves per bin
 *   "response.svg"   the plot
 *   "fir.wav"        the FIR, mono 32-bit float WAV at its rate (NULL without an FIR)
 *   "positions.csv"  an average's table of positions (NULL for a single measurement)
 *   "config.txt", "camilladsp.yml", "pipewire-ameq.conf", "graphic_eq.txt", "biquads.txt",
 *   "fir_RATE.wav"   the equaliser files (option "formats"; fir_RATE.wav for each rate of option
 *                    "eq-rate" the FIR is written at; pipewire-ameq.conf names the FIR files alone)
 *   "summary.json"   the summary for programs
 *   "report.txt"     what the tool prints on standard output: the measurement, the greedy loop's
 *                    line, the summary (and an average's positions)
 * files (file_count names, or NULL and 0) are the files a caller wrote, for "summary.json" and
 * "report.txt" to list; other formats ignore them. NULL for an unknown format or a failed result;
 * size may be NULL. ameq_aeq_result_format_name(i) lists the formats, NULL past the end. */
AMEQ_AEQ_API char* ameq_aeq_result_write(const ameq_aeq_result* r, const char* format, const char* const* files,
                                         int32_t file_count, size_t* size) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_result_format_name(int32_t i) AMEQ_AEQ_NOEXCEPT;

/* The files of the result's set, as the tool writes them and in its order: each format the options
 * ask for that the result has ("bells.txt", "fir.wav", "response.csv", ... as ameq_aeq_result_write
 * names them), with "fir_RATE.wav" after "fir.wav" for each equaliser rate the FIR is written at
 * (option "eq-rate"). These are the names to give ameq_aeq_result_write, and the files for
 * "summary.json" and "report.txt" to list (which are not among them). Bare names, no folder. The
 * count is 0, and every name NULL, for a failed result; a name is NULL for an index outside
 * 0 .. count - 1. The strings live as long as r. The first call renders the set's outputs once to
 * see which the result has. */
AMEQ_AEQ_API int32_t ameq_aeq_result_file_count(const ameq_aeq_result* r) AMEQ_AEQ_NOEXCEPT;
AMEQ_AEQ_API const char* ameq_aeq_result_file(const ameq_aeq_result* r, int32_t i) AMEQ_AEQ_NOEXCEPT;

/* ---- Bells in standard form ------------------------------------------------------------------------
 * For bells found with the library's own search (fdAeqIirFindBell* of ameq.h). */

/* The standard peaking section that reproduces the library's grid bell (freq_hz, gain_idx, q_idx) as
 * the library designs it at fs (48000 or 96000): the gain of the grid, Q = Qe/sqrt(V) (Qe the
 * effective Q of ameq_grid.h, V the bell's linear gain) and the centre where the library's section
 * has it (freq_hz at 48000 Hz; at 96000 Hz, freq_hz * 96000 / ameq_bell_design_rate(freq_hz)),
 * unrounded. A library bell at any other rate is not the bell its indices name: resample to 48000
 * or 96000 Hz first. Returns 1, or 0 for a rate or an index outside the grid and writes nothing;
 * any output pointer may be NULL. */
AMEQ_AEQ_API int32_t ameq_aeq_grid_to_standard(int32_t freq_hz, int32_t gain_idx, int32_t q_idx, int32_t fs,
                                               double* fc_hz, double* gain_db, double* q) AMEQ_AEQ_NOEXCEPT;
/* The standard peaking section's biquad at any rate fs > 0 (fc in (0, fs/2), q > 0): b[3], a[3] with
 * a[0] = 1, for y = b0 x + b1 x' + b2 x'' - a1 y' - a2 y''. Returns 1, or 0 and writes nothing. */
AMEQ_AEQ_API int32_t ameq_aeq_peaking_coefficients(double fc_hz, double gain_db, double q, double fs, double* b,
                                                   double* a) AMEQ_AEQ_NOEXCEPT;
/* Its level in dB at n frequencies (Hz), into level_db[n] (the arrays may be the same). Returns 1, or
 * 0 and writes nothing for parameters outside the ranges above. */
AMEQ_AEQ_API int32_t ameq_aeq_peaking_level_db(double fc_hz, double gain_db, double q, double fs,
                                               const double* freq_hz, double* level_db, int32_t n) AMEQ_AEQ_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* AMEQ_AUTOEQ_H */
