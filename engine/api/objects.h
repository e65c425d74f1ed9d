// The objects behind the C interface's opaque handles, and the guard that keeps every exception
// on this side of it.
#pragma once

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

// A new measurement holding what make() returns, or the input error it throws; nullptr when out of
// memory.
template <class F>
ameq_aeq_measurement* makeMeasurement(F&& make) noexcept {
  ameq_aeq_measurement* m = new (std::nothrow) ameq_aeq_measurement;
  if (!m) return nullptr;
  try {
    m->input = make();
  } catch (const InputError& e) {
    m->status = AMEQ_AEQ_INPUT_ERROR;
    m->message = e.what();
  } catch (const std::bad_alloc&) {
    delete m;
    return nullptr;
  } catch (const std::exception& e) {
    m->status = AMEQ_AEQ_RUN_ERROR;
    m->message = e.what();
  } catch (...) {
    m->status = AMEQ_AEQ_RUN_ERROR;
    m->message = "unknown failure";
  }
  return m;
}

inline std::string nameOr(const char* name) { return name && *name ? name : "measurement"; }

}  // namespace autoeq
