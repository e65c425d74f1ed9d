// No boost into a null from the bells: where the bells' summed level at a null's centre rises above
// kNullBoostToleranceDb, the boost that contributes most there is lowered a gain step at a time
// (to nothing, if need be). The tolerance lets a broad boost beside a null keep its skirt: a
// few tenths of a decibel fill nothing and cost nothing.
#pragma once

#include <string>
#include <vector>

#include "output/bell_text.h"
#include "room/nulls.h"

namespace autoeq {

constexpr double kNullBoostToleranceDb = 0.5;

std::vector<Bell> holdBoostsOutOfNulls(std::vector<Bell> bells, const std::vector<Null>& nulls, int fs,
                                       std::vector<std::string>& notes);

}  // namespace autoeq
