#include "run/run.h"

#include <algorithm>
#include <cstdio>

#include "errors.h"
#include "number_text.h"

namespace autoeq {

namespace {

std::string analysisLine(int fs) {
  char b[96];
  std::snprintf(b, sizeof b, "%d Hz, %d-point analysis (%.2f Hz bins)\n", fs, analysisSize(fs),
                static_cast<double>(fs) / analysisSize(fs));
  return b;
}

// One position checked as a single input is: its band notes replaced by the average's.
PassConfig checkPosition(const Settings& s, LoadedInput& in) {
  Settings one = s;
  if (!in.m.ir.empty()) one.given.erase("fs");  // --fs is the rate of the text responses among them
  one.pass.firTaps = 0;
  applyInputKind(one, in);
  const std::size_t notesBefore = in.notes.size();
  const PassConfig c = configurePass(one, in);
  in.notes.resize(notesBefore);
  return c;
}

// One rate for all: the lowest the inputs are fitted at; impulse responses fitted higher are
// resampled to it as a single input is resampled to its fit rate.
void toCommonRate(AveragePlan& p) {
  p.fs = p.inputs.front().m.fs;
  for (const auto& in : p.inputs) p.fs = std::min(p.fs, in.m.fs);
  for (auto& in : p.inputs) {
    if (in.m.fs == p.fs) continue;
    if (in.m.ir.empty())
      throw InputError(in.name + ": a frequency response at " + std::to_string(in.m.fs) + " Hz (--fs) among inputs at " +
                       std::to_string(p.fs) + " Hz; the positions of an average share one rate");
    if (!in.m.resampler)
      throw InputError(in.name + ": at " + std::to_string(in.m.fs) + " Hz among positions at " + std::to_string(p.fs) +
                       " Hz; the positions of an average share one rate (give it resampled)");
    in.notes.push_back("note: " + in.name + " is resampled to " + std::to_string(p.fs) +
                       " Hz, the lowest rate among the inputs");
    in.m.ir = in.m.resampler(in.m.ir, in.m.fs, p.fs);
    in.m.fs = p.fs;
    // What it holds near the new Nyquist frequency is the resampler's transition band.
    const double top = kContentShare * (p.fs / 2);
    in.m.contentHiHz = in.m.contentHiHz > 0 ? std::min(in.m.contentHiHz, top) : top;
  }
  p.inputFs = p.inputs.front().inputFs;
  for (const auto& in : p.inputs)
    if (in.inputFs != p.inputFs) p.inputFs = 0;
}

// An average writes no FIR: a position's resampling note says nothing of one.
void dropFirClause(LoadedInput& in) {
  const std::string clause = firResampledBackClause(in.inputFs) + ".";
  for (std::string& n : in.notes)
    if (n.size() > clause.size() && n.compare(n.size() - clause.size(), clause.size(), clause) == 0)
      n.replace(n.size() - clause.size(), clause.size(), ".");
}

}  // namespace

SinglePlan planSingle(LoadedInput in, const Settings& s) {
  SinglePlan p;
  applyInputKind(s, in);
  p.cfg = configurePass(s, in);
  p.eq = s.eq;
  p.input = std::move(in);
  return p;
}

AveragePlan planAverage(std::vector<LoadedInput> inputs, const std::vector<double>& weights, const Settings& s) {
  if (inputs.size() < 2) throw InputError("an average needs two or more positions");
  AveragePlan p;
  p.domain = s.average;
  p.eq = s.eq;
  p.weights = positionWeights(weights, inputs.size());
  bool first = true;
  for (auto& in : inputs) {
    dropFirClause(in);
    const PassConfig c = checkPosition(s, in);
    if (first) {
      p.cfg = c;
      p.cfg.bandLo = s.pass.bandLo;
      p.cfg.bandHi = s.pass.bandHi;
      first = false;
    }
    // A text response's range is the average's business (it names what does not cover the band);
    // an impulse response's band follows from its rate, as for a single input.
    if (!in.m.ir.empty()) {
      if (c.bandLo > p.cfg.bandLo || c.bandHi < p.cfg.bandHi)
        in.notes.push_back("note: " + in.name + " narrows the band to " + formatNumber(c.bandLo) + " - " + formatNumber(c.bandHi) +
                           " Hz");
      p.cfg.bandLo = std::max(p.cfg.bandLo, c.bandLo);
      p.cfg.bandHi = std::min(p.cfg.bandHi, c.bandHi);
    }
  }
  p.cfg.firTaps = 0;
  if (!(p.cfg.bandLo < p.cfg.bandHi)) throw InputError("the inputs' rates leave no common band");
  p.inputs = std::move(inputs);
  toCommonRate(p);
  return p;
}

Run runSingle(SinglePlan plan) {
  Run run;
  run.cfg = plan.cfg;
  run.name = plan.input.name;
  run.inputFs = plan.input.inputFs;
  run.header = "ameq-autoeq: " + plan.input.m.description + ", " + analysisLine(plan.input.m.fs);
  run.planNotes = std::move(plan.input.notes);
  run.single = runPass(plan.input.m, plan.cfg, nullptr);
  for (const auto& n : run.single.notes) run.passNotes.push_back("note: " + n);
  run.eq = makeEqOutput(run.single, run.cfg, plan.eq, run.inputFs, run.name, plan.input.m.resampler);
  for (const auto& n : run.eq.notes) run.passNotes.push_back("note: " + n);
  return run;
}

Run runAverage(AveragePlan plan) {
  Run run;
  run.average = true;
  run.cfg = plan.cfg;
  run.inputFs = plan.inputFs;
  char line[64];
  std::snprintf(line, sizeof line, "ameq-autoeq: %zu positions averaged in %s, ", plan.inputs.size(),
                averageDomainName(plan.domain));
  run.header = line + analysisLine(plan.fs);
  std::vector<PositionInput> positions;
  for (std::size_t i = 0; i < plan.inputs.size(); ++i) {
    LoadedInput& in = plan.inputs[i];
    std::snprintf(line, sizeof line, ", weight %.3f\n", plan.weights[i]);
    run.header += "  " + in.m.description + line;
    run.planNotes.insert(run.planNotes.end(), in.notes.begin(), in.notes.end());
    positions.push_back({in.name, std::move(in.m)});
  }
  run.avg = runAveragePass(positions, plan.weights, plan.domain, plan.cfg, nullptr);
  run.eq = makeEqOutput(run.avg.result, run.cfg, plan.eq, run.inputFs, "the average", nullptr);
  for (const auto& n : run.eq.notes) run.passNotes.push_back("note: " + n);
  for (const auto& n : run.avg.result.notes) run.passNotes.push_back("note: " + n);
  for (const auto& p : run.avg.positions)
    if (p.madeWorse()) {
      char worse[64];
      std::snprintf(worse, sizeof worse, " deviates more through the bells: %.2f dB -> %.2f dB", p.rmsBefore, p.rmsAfter);
      run.passNotes.push_back("warning: " + p.name + worse);
    }
  return run;
}

}  // namespace autoeq
