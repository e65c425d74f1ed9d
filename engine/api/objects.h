// The objects behind the C interface's opaque handles, and the guard that keeps every exception
// on this side of it.
#pragma once

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ameq_autoeq.h"
#include "errors.h"
#include "pass/prepare.h"
#include "run/run.h"
#include "settings/settings.h"

struct ameq_aeq_options {
  autoeq::Settings settings;
  int32_t status = AMEQ_AEQ_OK;  // of the last set
  std::string message;
};

struct ameq_aeq_measurement {
  autoeq::LoadedInput input;
  int32_t status = AMEQ_AEQ_OK;
  std::string message;
};

struct ameq_aeq_result {
  int32_t status = AMEQ_AEQ_OK;
  std::string message;
  autoeq::Run run;
  std::vector<std::string> notes;
  // The set's file names, found on the first request (rendering every output once).
  mutable std::once_flag filesFound;
  mutable std::vector<std::string> files;
};

namespace autoeq {

// Runs f; an exception becomes `fallback` (for functions that return a value, not a status).
template <class F, class T>
T guarded(F&& f, T fallback) noexcept {
  try {
    return f();
  } catch (...) {
    return fallback;
  }
}

// Keeps a failure's status and message in an object; a message that cannot be copied (no memory)
// is left empty, the status kept.
template <class T>
void keepFailure(T& object, int32_t status, const char* what) noexcept {
  object.status = status;
  try {
    object.message = what;
  } catch (...) {
    object.message.clear();
  }
}

// A new measurement holding what make() returns, or the input error it throws; nullptr when out of
// memory.
template <class F>
ameq_aeq_measurement* makeMeasurement(F&& make) noexcept {
  ameq_aeq_measurement* m = new (std::nothrow) ameq_aeq_measurement;
  if (!m) return nullptr;
  try {
    m->input = make();
  } catch (const InputError& e) {
    keepFailure(*m, AMEQ_AEQ_INPUT_ERROR, e.what());
  } catch (const std::bad_alloc&) {
    delete m;
    return nullptr;
  } catch (const std::exception& e) {
    keepFailure(*m, AMEQ_AEQ_RUN_ERROR, e.what());
  } catch (...) {
    keepFailure(*m, AMEQ_AEQ_RUN_ERROR, "unknown failure");
  }
  return m;
}

inline std::string nameOr(const char* name) { return name && *name ? name : "measurement"; }

// The resampler of the library's I/O layer (api/io_api.cpp), null where the library is built
// without it (the WebAssembly module). A fit gives it to every measurement that has none, as the
// tool does with what it reads, so that the FIR is checked and written at the same equaliser rates
// and the preamp covers the same chain.
Resampler interfaceResampler() noexcept;

}  // namespace autoeq
