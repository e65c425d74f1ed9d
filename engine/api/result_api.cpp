// Reading a result through the C interface: bells, curves, the FIR, figures, notes, and the
// writers of every format.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <ameq_version.h>

#include "api/objects.h"
#include "output/bell_text.h"
#include "output/outputs.h"

using namespace autoeq;

namespace {

// The gate for the readers below: a null or failed result gives nullptr here, which each turns
// into its own empty answer (0, NaN or null). The pointer leads into the result, so it lasts no
// longer than that.
const PassResult* ok(const ameq_aeq_result* r) { return r && r->status == AMEQ_AEQ_OK ? &r->run.result() : nullptr; }

struct CurveEntry {
  const char* name;
  // A pointer to member, so one table serves every result; the lookup applies it to the result at
  // hand.
  std::vector<double> PassResult::*curve;
};

// The order is what ameq_aeq_result_curve_name counts by, so an entry put in the middle shifts the
// indices after it.
const CurveEntry kCurves[] = {
    {"freq", &PassResult::freqHz},           {"measured", &PassResult::measuredDb},
    {"smoothed", &PassResult::smoothedDb},   {"target", &PassResult::targetDb},
    {"corrected", &PassResult::correctedDb}, {"fir_corrected", &PassResult::firCorrectedDb},
    {"bells_eq", &PassResult::bellsEqDb},    {"total_eq", &PassResult::totalEqDb},
    {"fir", &PassResult::firDb},             {"weight", &PassResult::weight},
};

struct FigureEntry {
  const char* name;
  // Takes the whole Run, not the PassResult, because the preamp figures and the number of
  // positions lie outside the latter.
  std::function<double(const Run&)> value;
};

double flag(bool b) { return b ? 1.0 : 0.0; }

// A figure of a room's split at the transition; NaN for a result without one (nearfield, headphone),
// and those with the FIR also without an FIR.
double split(const Run& x, double PassResult::*figure, bool withFir = false) {
  const PassResult& r = x.result();
  // A transition of 0 marks a result without a split. NaN keeps "does not apply" apart from a true
  // figure of 0.
  return r.transitionHz > 0 && !(withFir && r.fir.empty()) ? r.*figure : NAN;
}

const std::vector<FigureEntry>& figures() {
  // Built at the first call and kept from then on, so the name pointers handed out stay valid.
  // Figures that do not apply answer NaN, such as rms_with_fir without an FIR.
  static const std::vector<FigureEntry> table = {
      {"rms_before", [](const Run& x) { return x.result().rmsBefore; }},
      {"rms_after_greedy", [](const Run& x) { return x.result().rmsAfterGreedy; }},
      {"rms_after", [](const Run& x) { return x.result().rmsAfter; }},
      {"rms_with_fir", [](const Run& x) { return x.result().fir.empty() ? NAN : x.result().rmsWithFir; }},
      {"rms_corr_start", [](const Run& x) { return x.result().rmsCorrStart; }},
      {"rms_greedy", [](const Run& x) { return x.result().rmsGreedy; }},
      {"rms_refined", [](const Run& x) { return x.result().rmsRefined; }},
      {"band_lo", [](const Run& x) { return x.result().bandLo; }},
      {"band_hi", [](const Run& x) { return x.result().bandHi; }},
      {"passband_db", [](const Run& x) { return x.result().passbandDb; }},
      {"bells_peak_db", [](const Run& x) { return x.result().bellPeakDb; }},
      {"headroom_db", [](const Run& x) { return x.result().headroomDb; }},
      {"preamp_db", [](const Run& x) { return x.eq.chain.preamp.chainDb; }},
      {"bells_preamp_db", [](const Run& x) { return x.eq.chain.preamp.filtersDb; }},
      {"mixing_time_ms",
       [](const Run& x) { return x.result().mixingTimeMs > 0 ? static_cast<double>(x.result().mixingTimeMs) : NAN; }},
      {"greedy_seconds", [](const Run& x) { return x.result().greedySeconds; }},
      {"refine_seconds", [](const Run& x) { return x.result().refineSeconds; }},
      {"greedy_written", [](const Run& x) { return flag(x.result().greedyWritten); }},
      {"bells_dropped", [](const Run& x) { return flag(x.result().bellsDropped); }},
      {"transition_hz", [](const Run& x) { return split(x, &PassResult::transitionHz); }},
      {"rms_modal_before", [](const Run& x) { return split(x, &PassResult::rmsModalBefore); }},
      {"rms_modal_after", [](const Run& x) { return split(x, &PassResult::rmsModalAfter); }},
      {"rms_modal_with_fir", [](const Run& x) { return split(x, &PassResult::rmsModalWithFir, true); }},
      {"rms_above_before", [](const Run& x) { return split(x, &PassResult::rmsAboveBefore); }},
      {"rms_above_after", [](const Run& x) { return split(x, &PassResult::rmsAboveAfter); }},
      {"rms_above_with_fir", [](const Run& x) { return split(x, &PassResult::rmsAboveWithFir, true); }},
      {"positions", [](const Run& x) { return x.average ? static_cast<double>(x.avg.positions.size()) : NAN; }},
  };
  return table;
}

// The set's files, found once per result; an empty list for a failed result or when out of memory.
const std::vector<std::string>& filesOf(const ameq_aeq_result* r) noexcept {
  try {
    // Several threads may ask for the files of one const result, so call_once lets one fill the
    // list while the others wait. If setFiles throws, the flag stays unset and the next request
    // tries again; a failed result settles on the empty list.
    std::call_once(r->filesFound, [r] {
      if (ok(r)) r->files = setFiles(r->run);
    });
  } catch (...) {
    r->files.clear();
  }
  return r->files;
}

}  // namespace

extern "C" {

// For the buffers this interface allocates with malloc: the text of ameq_aeq_options_get and the
// bytes of ameq_aeq_result_write. Pointers to names, messages, notes or curves belong to their
// objects or tables and must not come here.
void ameq_aeq_free(void* buffer) noexcept { std::free(buffer); }

const char* ameq_aeq_version(void) noexcept { return AMEQ_VERSION_STRING; }

int32_t ameq_aeq_result_fit_rate(const ameq_aeq_result* r) noexcept { return ok(r) ? ok(r)->fs : 0; }

int32_t ameq_aeq_result_input_rate(const ameq_aeq_result* r) noexcept { return ok(r) ? r->run.inputFs : 0; }

int32_t ameq_aeq_result_bell_count(const ameq_aeq_result* r) noexcept {
  return ok(r) ? static_cast<int32_t>(ok(r)->bells.size()) : 0;
}

int32_t ameq_aeq_result_bell(const ameq_aeq_result* r, int32_t i, double* fc_hz, double* gain_db, double* q) noexcept {
  const PassResult* p = ok(r);
  if (!p || i < 0 || static_cast<std::size_t>(i) >= p->bells.size()) return 0;
  // Converted at the fit rate, as ameq_aeq_grid_to_standard does for the same grid values when it
  // is given that rate.
  const PeakingFilter f = toPeaking(p->bells[static_cast<std::size_t>(i)], p->fs);
  if (fc_hz) *fc_hz = f.fcHz;
  if (gain_db) *gain_db = f.gainDb;
  if (q) *q = f.q;
  return 1;
}

// Gives the stored grid values unconverted; with the fit rate they can be passed to
// ameq_aeq_grid_to_standard.
int32_t ameq_aeq_result_bell_grid(const ameq_aeq_result* r, int32_t i, int32_t* freq_hz, int32_t* gain_idx,
                                  int32_t* q_idx) noexcept {
  const PassResult* p = ok(r);
  if (!p || i < 0 || static_cast<std::size_t>(i) >= p->bells.size()) return 0;
  const Bell& b = p->bells[static_cast<std::size_t>(i)];
  if (freq_hz) *freq_hz = b.freqHz;
  if (gain_idx) *gain_idx = b.gainIdx;
  if (q_idx) *q_idx = b.qIdx;
  return 1;
}

double ameq_aeq_result_preamp_db(const ameq_aeq_result* r) noexcept {
  return ok(r) ? r->run.eq.chain.preamp.chainDb : NAN;
}

// Also the length of every array that ameq_aeq_result_curve returns.
int32_t ameq_aeq_result_bins(const ameq_aeq_result* r) noexcept {
  return ok(r) ? static_cast<int32_t>(ok(r)->freqHz.size()) : 0;
}

const double* ameq_aeq_result_curve(const ameq_aeq_result* r, const char* name) noexcept {
  const PassResult* p = ok(r);
  if (!p || !name) return nullptr;
  for (const CurveEntry& c : kCurves)
    if (std::strcmp(c.name, name) == 0) {
      const std::vector<double>& v = p->*c.curve;
      // A curve is handed out only when it has one value per frequency, because the caller takes
      // its length from ameq_aeq_result_bins. One that was not filled gives null, just as an
      // unknown name does.
      return v.size() == p->freqHz.size() && !v.empty() ? v.data() : nullptr;
    }
  return nullptr;
}

const char* ameq_aeq_result_curve_name(int32_t i) noexcept {
  return i >= 0 && static_cast<std::size_t>(i) < sizeof kCurves / sizeof kCurves[0] ? kCurves[i].name : nullptr;
}

// The FIR readers use firWritten, the taps at firWrittenFs, which can differ from the fit rate.
// Without such taps they give 0 or null.
int32_t ameq_aeq_result_fir_taps(const ameq_aeq_result* r) noexcept {
  return ok(r) ? static_cast<int32_t>(ok(r)->firWritten.size()) : 0;
}

const double* ameq_aeq_result_fir(const ameq_aeq_result* r) noexcept {
  return ok(r) && !ok(r)->firWritten.empty() ? ok(r)->firWritten.data() : nullptr;
}

int32_t ameq_aeq_result_fir_rate(const ameq_aeq_result* r) noexcept {
  return ok(r) && !ok(r)->firWritten.empty() ? ok(r)->firWrittenFs : 0;
}

int32_t ameq_aeq_result_fir_lead(const ameq_aeq_result* r) noexcept {
  const PassResult* p = ok(r);
  if (!p || p->firWritten.empty()) return 0;
  // The lead is stored in samples at the fit rate and rescaled to the written one: 100 samples at
  // 48000 become 200 at 96000, and at 44100 they come to 91.875, rounded to 92. The cast keeps the
  // division from dropping the fraction.
  return static_cast<int32_t>(std::lround(static_cast<double>(p->firLead) * p->firWrittenFs / p->fs));
}

// NaN has several causes: a failed result, an unknown name, or a figure that does not apply to
// this result.
double ameq_aeq_result_figure(const ameq_aeq_result* r, const char* name) noexcept {
  if (!ok(r) || !name) return NAN;
  for (const FigureEntry& f : figures())
    if (std::strcmp(f.name, name) == 0) return guarded([&] { return f.value(r->run); }, std::nan(""));  // a double: NAN is a float
  return NAN;
}

const char* ameq_aeq_result_figure_name(int32_t i) noexcept {
  return i >= 0 && static_cast<std::size_t>(i) < figures().size() ? figures()[static_cast<std::size_t>(i)].name : nullptr;
}

const char* ameq_aeq_result_stop_reason(const ameq_aeq_result* r) noexcept {
  return ok(r) ? ok(r)->stopReason.c_str() : nullptr;
}

// Asks for no success, unlike most readers here: a failed single fit still holds the notes of its
// measurement.
int32_t ameq_aeq_result_note_count(const ameq_aeq_result* r) noexcept {
  return r ? static_cast<int32_t>(r->notes.size()) : 0;
}

const char* ameq_aeq_result_note(const ameq_aeq_result* r, int32_t i) noexcept {
  return r && i >= 0 && static_cast<std::size_t>(i) < r->notes.size() ? r->notes[static_cast<std::size_t>(i)].c_str()
                                                                       : nullptr;
}

char* ameq_aeq_result_write(const ameq_aeq_result* r, const char* format, const char* const* files, int32_t file_count,
                            size_t* size) noexcept {
  // Cleared before any check, so each null return leaves a size of 0.
  if (size) *size = 0;
  if (!ok(r) || !format || file_count < 0 || (file_count > 0 && !files)) return nullptr;
  return guarded(
      [&]() -> char* {
        std::vector<std::string> names;
        // A null entry becomes an empty name, so the later names keep their places.
        for (int32_t i = 0; i < file_count; ++i) names.push_back(files[i] ? files[i] : "");
        std::string bytes;
        if (!renderOutput(r->run, format, names, bytes)) return nullptr;
        // One byte more than the content, for a terminator that size does not count: 3 bytes take
        // 4 and report 3. Empty output thus still gets a buffer, which tells it from a failure. As
        // the content may hold zero bytes, its length is to be taken from size.
        char* out = static_cast<char*>(std::malloc(bytes.size() + 1));
        if (!out) return nullptr;
        std::memcpy(out, bytes.data(), bytes.size());
        out[bytes.size()] = '\0';
        if (size) *size = bytes.size();
        return out;
      },
      static_cast<char*>(nullptr));
}

// The first request does the work of finding the files; later ones, and ameq_aeq_result_file, read
// the kept list.
int32_t ameq_aeq_result_file_count(const ameq_aeq_result* r) noexcept {
  return r ? static_cast<int32_t>(filesOf(r).size()) : 0;
}

const char* ameq_aeq_result_file(const ameq_aeq_result* r, int32_t i) noexcept {
  if (!r) return nullptr;
  const auto& files = filesOf(r);
  // The name belongs to the result and is valid until that is freed.
  return i >= 0 && static_cast<std::size_t>(i) < files.size() ? files[static_cast<std::size_t>(i)].c_str() : nullptr;
}

// Needs no result; counting up from 0 until null lists the formats.
const char* ameq_aeq_result_format_name(int32_t i) noexcept {
  const auto& f = outputFormats();
  return i >= 0 && static_cast<std::size_t>(i) < f.size() ? f[static_cast<std::size_t>(i)].c_str() : nullptr;
}

}  // extern "C"
