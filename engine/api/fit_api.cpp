// The fit of one measurement or of several positions through the C interface.
#include <new>

#include "api/objects.h"

using namespace autoeq;

namespace {

// A result made by run(), or holding the failure it threw; nullptr when out of memory.
template <class F>
ameq_aeq_result* makeResult(F&& run, const std::vector<std::string>& notesSoFar) noexcept {
  // Allocated before the run, so that a later failure has an object to be kept in.
  ameq_aeq_result* r = new (std::nothrow) ameq_aeq_result;
  if (!r) return nullptr;
  try {
    // The inner try turns failures into a status. What its handlers throw themselves, and what
    // copying the notes below throws, passes their sibling handlers by and reaches the outer
    // catch, which deletes r.
    try {
      r->run = run();
      r->notes = r->run.planNotes;
      r->notes.insert(r->notes.end(), r->run.passNotes.begin(), r->run.passNotes.end());
      return r;
    } catch (const InputError& e) {
      keepFailure(*r, AMEQ_AEQ_INPUT_ERROR, e.what());
    } catch (const std::bad_alloc&) {
      // bad_alloc is a std::exception too, so it has to be caught ahead of that handler, or lack
      // of memory would read as a run error.
      throw;
    } catch (const std::exception& e) {
      keepFailure(*r, AMEQ_AEQ_RUN_ERROR, e.what());
    }
    r->run = Run();
    r->notes = notesSoFar;
  } catch (...) {
    delete r;
    return nullptr;
  }
  return r;
}

// May return the fallback itself, which must outlive the use of the reference.
const Settings& settingsOf(const ameq_aeq_options* o, const Settings& fallback) { return o ? o->settings : fallback; }

// A measurement's input as the fit takes it: with the I/O layer's resampler where it has none.
LoadedInput fitInput(const ameq_aeq_measurement& m) {
  // A copy, since the caller's measurement is const and can go into further fits.
  LoadedInput in = m.input;
  if (!in.m.resampler) in.m.resampler = interfaceResampler();
  return in;
}

}  // namespace

extern "C" {

// A null or failed measurement still gives a result object, holding an input error; the caller
// frees it with ameq_aeq_result_free.
ameq_aeq_result* ameq_aeq_fit(const ameq_aeq_measurement* m, const ameq_aeq_options* options) noexcept {
  const std::vector<std::string> none;
  return makeResult(
      [&] {
        if (!m) throw InputError("no measurement");
        if (m->status != AMEQ_AEQ_OK) throw InputError(m->message);
        const Settings defaults;
        return runSingle(planSingle(fitInput(*m), settingsOf(options, defaults)));
      },
      m && m->status == AMEQ_AEQ_OK ? m->input.notes : none);
}

ameq_aeq_result* ameq_aeq_fit_average(const ameq_aeq_measurement* const* positions, int32_t count, const double* weights,
                                      const ameq_aeq_options* options) noexcept {
  return makeResult(
      [&] {
        if (!positions || count < 2) throw InputError("an average needs two or more positions");
        std::vector<LoadedInput> inputs;
        for (int32_t i = 0; i < count; ++i) {
          const ameq_aeq_measurement* m = positions[i];
          // Positions are counted from 1 in messages: a null positions[0] reads "position 1: no
          // measurement".
          if (!m) throw InputError("position " + std::to_string(i + 1) + ": no measurement");
          if (m->status != AMEQ_AEQ_OK) throw InputError(m->message);
          inputs.push_back(fitInput(*m));
        }
        // Null weights become an empty vector; otherwise the array must hold count values.
        const std::vector<double> w = weights ? std::vector<double>(weights, weights + count) : std::vector<double>();
        const Settings defaults;
        return runAverage(planAverage(std::move(inputs), w, settingsOf(options, defaults)));
      },
      {});
}

void ameq_aeq_result_free(ameq_aeq_result* r) noexcept { delete r; }

int32_t ameq_aeq_result_status(const ameq_aeq_result* r) noexcept { return r ? r->status : AMEQ_AEQ_INPUT_ERROR; }

const char* ameq_aeq_result_message(const ameq_aeq_result* r) noexcept { return r ? r->message.c_str() : nullptr; }

}  // extern "C"
