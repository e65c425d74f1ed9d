// The options and their table through the C interface.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "api/objects.h"

using namespace autoeq;

namespace {

// The sign is tested before the cast, because -1 as a size_t would be a huge index. The accessors
// below turn the null into their own null, so a caller can walk the table until one comes back.
const OptionInfo* at(int32_t index) {
  const auto& t = optionTable();
  return index >= 0 && static_cast<std::size_t>(index) < t.size() ? &t[static_cast<std::size_t>(index)] : nullptr;
}

// Every setter that gets past its own argument checks ends here, so status and message describe
// the last attempt: a success clears the message an earlier failure left.
int32_t setText(ameq_aeq_options* o, const char* name, const std::string& value) {
  try {
    setOption(o->settings, name, value);
    o->message.clear();
    o->status = AMEQ_AEQ_OK;
    return AMEQ_AEQ_OK;
  } catch (const InputError& e) {
    keepFailure(*o, AMEQ_AEQ_INPUT_ERROR, e.what());
    return AMEQ_AEQ_INPUT_ERROR;
  } catch (...) {
    keepFailure(*o, AMEQ_AEQ_RUN_ERROR, "out of memory");
    return AMEQ_AEQ_RUN_ERROR;
  }
}

// Uses malloc because the C caller releases the text with ameq_aeq_free, which calls std::free.
// The extra byte takes the terminator: "abc" needs 4 bytes.
char* copyText(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

}  // namespace

extern "C" {

int32_t ameq_aeq_option_count(void) noexcept { return static_cast<int32_t>(optionTable().size()); }
const char* ameq_aeq_option_name(int32_t i) noexcept { return at(i) ? at(i)->name : nullptr; }
const char* ameq_aeq_option_value_form(int32_t i) noexcept { return at(i) ? at(i)->valueForm : nullptr; }
const char* ameq_aeq_option_default(int32_t i) noexcept { return at(i) ? at(i)->defaultText : nullptr; }
const char* ameq_aeq_option_help(int32_t i) noexcept { return at(i) ? at(i)->help : nullptr; }

// Names are matched exactly, case included, and are given without the leading dashes that the
// messages show.
int32_t ameq_aeq_option_find(const char* name) noexcept {
  if (!name) return -1;
  const auto& t = optionTable();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (std::strcmp(t[i].name, name) == 0) return static_cast<int32_t>(i);
  return -1;
}

ameq_aeq_options* ameq_aeq_options_new(void) noexcept {
  // The fallback is cast because guarded takes its return type from it; a bare nullptr would not
  // give a pointer to options.
  return guarded([] { return new ameq_aeq_options; }, static_cast<ameq_aeq_options*>(nullptr));
}

ameq_aeq_options* ameq_aeq_options_copy(const ameq_aeq_options* o) noexcept {
  if (!o) return nullptr;
  // Copies the status and message of the last set along with the settings.
  return guarded([o] { return new ameq_aeq_options(*o); }, static_cast<ameq_aeq_options*>(nullptr));
}

void ameq_aeq_options_free(ameq_aeq_options* o) noexcept { delete o; }

int32_t ameq_aeq_options_set(ameq_aeq_options* o, const char* name, const char* value) noexcept {
  // A null argument is refused without touching the object, so its message still tells of the set
  // before.
  if (!o || !name || !value) return AMEQ_AEQ_INPUT_ERROR;
  return setText(o, name, value);
}

int32_t ameq_aeq_options_set_number(ameq_aeq_options* o, const char* name, double value) noexcept {
  if (!o || !name) return AMEQ_AEQ_INPUT_ERROR;
  const OptionInfo* info = findOption(name);
  if (!info || !info->number || !std::isfinite(value)) {
    // The first reason that applies is named: the option must exist before its kind can be asked,
    // and the value comes last.
    const char* why = !info ? ": unknown option" : !info->number ? ": takes no single number" : ": not a finite number";
    // Joining the message allocates, hence the guard; the call reports an input error even if that
    // fails.
    return guarded([&] {
      keepFailure(*o, AMEQ_AEQ_INPUT_ERROR, (std::string("--") + name + why).c_str());
      return AMEQ_AEQ_INPUT_ERROR;
    }, AMEQ_AEQ_INPUT_ERROR);
  }
  // The number goes through its text form, so it meets the same setOption as a value given as
  // text.
  return guarded([&] { return setText(o, name, numberText(value)); }, AMEQ_AEQ_RUN_ERROR);
}

int32_t ameq_aeq_options_set_band(ameq_aeq_options* o, double lo, double hi) noexcept {
  if (!o) return AMEQ_AEQ_INPUT_ERROR;
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    keepFailure(*o, AMEQ_AEQ_INPUT_ERROR, "--band: not finite numbers");
    return AMEQ_AEQ_INPUT_ERROR;
  }
  // Both edges go in as one value, lo and hi with a space between, so they are set by a single
  // call. Their order is not tested here.
  return guarded([&] { return setText(o, "band", numberText(lo) + " " + numberText(hi)); }, AMEQ_AEQ_RUN_ERROR);
}

// The text is a new buffer that the caller frees with ameq_aeq_free, unlike the message, which
// stays the object's own.
char* ameq_aeq_options_get(const ameq_aeq_options* o, const char* name) noexcept {
  if (!o || !name || !findOption(name)) return nullptr;
  return guarded([&] { return copyText(optionText(o->settings, name)); }, static_cast<char*>(nullptr));
}

double ameq_aeq_options_get_number(const ameq_aeq_options* o, const char* name) noexcept {
  if (!o || !name) return NAN;
  const OptionInfo* info = findOption(name);
  if (!info || !info->number) return NAN;
  // std::nan gives a double, so guarded returns a double; the NAN macro would make it a float and
  // round the option's value.
  return guarded([&] { return std::strtod(optionText(o->settings, name).c_str(), nullptr); }, std::nan(""));
}

int32_t ameq_aeq_options_given(const ameq_aeq_options* o, const char* name) noexcept {
  if (!o || !name) return 0;
  return guarded([&] { return static_cast<int32_t>(o->settings.isGiven(name)); }, 0);
}

const char* ameq_aeq_options_message(const ameq_aeq_options* o) noexcept { return o ? o->message.c_str() : nullptr; }

}  // extern "C"
