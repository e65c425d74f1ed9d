#include <cstdio>

#include "output/render.h"

namespace autoeq {

std::string renderCsv(const PassResult& r) {
  struct Column {
    const char* name;
    const std::vector<double>* db;
  };
  std::vector<Column> cols{{"measured_db", &r.measuredDb},
                           {"smoothed_db", &r.smoothedDb},
                           {"target_db", &r.targetDb},
                           {"corrected_db", &r.correctedDb}};
  // The curves the pass computes only in some runs, when it did; those of the FIR only when one is
  // written (without it they repeat the bells' columns under the FIR's name).
  const bool fir = !r.fir.empty();
  for (const Column c : {Column{"bells_eq_db", &r.bellsEqDb}, Column{"fir_corrected_db", fir ? &r.firCorrectedDb : nullptr},
                         Column{"total_eq_db", fir ? &r.totalEqDb : nullptr}})
    if (c.db && c.db->size() == r.freqHz.size()) cols.push_back(c);

  std::string out = "frequency_hz";
  for (const Column& c : cols) out += std::string(",") + c.name;
  out += '\n';
  out.reserve(out.size() + r.freqHz.size() * (12 + 10 * cols.size()));
  char field[48];
  for (std::size_t k = 0; k < r.freqHz.size(); ++k) {
    std::snprintf(field, sizeof field, "%.4f", r.freqHz[k]);
    out += field;
    for (const Column& c : cols) {
      std::snprintf(field, sizeof field, ",%.4f", (*c.db)[k]);
      out += field;
    }
    out += '\n';
  }
  return out;
}

}  // namespace autoeq
