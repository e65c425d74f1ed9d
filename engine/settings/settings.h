// The engine's settings and their table: every option's name, the form of its value, its default
// and its help, in one place. The defaults are the table's texts, applied through the same setters
// a caller's values go through, so a default exists once.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "input/response_text.h"
#include "output/eq_settings.h"
#include "pass/pass.h"
#include "several/average.h"

namespace autoeq {

struct Settings {
  PassConfig pass;                     // what the pass is run with (band as asked for)
  int fs = 0;                          // the rate a frequency response is analysed at
  Columns columns;                     // the columns of response text
  int channel = 0;                     // the channel of an audio file, 1 = first
  AverageDomain average = AverageDomain::Power;
  EqSettings eq;                       // the equaliser files: formats, rates, device
  std::set<std::string> given;         // the options set since the defaults
  Settings();                          // every option at its default
  struct Blank {};
  explicit Settings(Blank) : pass(PassConfig::Blank{}) {}  // all zero, for the table to fill
  bool isGiven(const std::string& name) const { return given.count(name) != 0; }
};

struct OptionInfo {
  const char* name;        // the tool's long option without dashes
  const char* valueForm;   // as help shows the value ("N", "LO HI")
  const char* defaultText; // the value a new Settings has, in the form setOption takes
  const char* help;        // lines separated by '\n'
  bool number;             // its value is one number (setOption takes it as a number too)
};

const std::vector<OptionInfo>& optionTable();
// The entry of a name, or nullptr.
const OptionInfo* findOption(const std::string& name);

// Sets an option from text. Throws InputError "--NAME: problem" for an unknown name or a value it
// does not take, and leaves s unchanged then. Marks the option given unless `asDefault`.
void setOption(Settings& s, const std::string& name, const std::string& value, bool asDefault = false);

// The value of an option as text, in a form setOption takes ("" for an unknown name).
std::string optionText(const Settings& s, const std::string& name);

// A number as setOption reads it back exactly (the shortest form that gives the same double).
std::string numberText(double v);

}  // namespace autoeq
