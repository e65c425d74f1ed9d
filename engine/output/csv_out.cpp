#include <algorithm>
#include <cmath>
#include <cstdio>

#include "number_text.h"
#include "output/render.h"

namespace autoeq {

MeasuredBins measuredBins(const PassResult& r) {
  MeasuredBins b;
  b.last = r.freqHz.empty() ? 0 : r.freqHz.size() - 1;
  if (!(r.dataHiHz > 0) || r.freqHz.size() < 2) return b;
  const double df = r.freqHz[1];
  b.first = std::min(b.last, static_cast<std::size_t>(std::ceil(r.dataLoHz / df - 1e-9)));
  b.last = std::max(b.first, std::min(b.last, static_cast<std::size_t>(std::floor(r.dataHiHz / df + 1e-9))));
  return b;
}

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
  const MeasuredBins m = measuredBins(r);
  for (std::size_t k = m.first; k <= m.last && k < r.freqHz.size(); ++k) {
    appendFixed(out, r.freqHz[k], 4);
    for (const Column& c : cols) {
      out += ',';
      appendFixed(out, (*c.db)[k], 4);
    }
    out += '\n';
  }
  return out;
}

}  // namespace autoeq
