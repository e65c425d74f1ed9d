/*
 * Writes a chain as a PipeWire filter-chain configuration: a preamp node, one node per filter and,
 * with FIR files, a convolver, linked in series. renderPipewireDropIn collects the node text and
 * the node names side by side, then makes the links from the order of the names. A shelf that
 * pipewireTakes refuses ends the work with a RunError, so no partial text is returned.
 */
#include <cmath>
#include <cstdio>

#include "errors.h"
#include "output/eq_files.h"

namespace autoeq {

namespace {

// PipeWire's shelves before 1.0 have the slope S = 1 of the usual shelf, that is Q = 1/sqrt(2); a shelf
// written with Q 0.707 (three decimals) is taken as that one.
constexpr double kFixedShelfQ = 0.7071067811865476;

// A type that is neither peaking nor low shelf is taken as a high shelf.
const char* pipewireLabel(FilterType t) {
  return t == FilterType::Peaking ? "bq_peaking" : t == FilterType::LowShelf ? "bq_lowshelf" : "bq_highshelf";
}

// A string in PipeWire's JSON-like syntax.
std::string quotedPw(const std::string& s) {
  // Only the quote and the backslash are escaped, which is enough for a path with spaces.
  std::string o = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') o += '\\';
    o += ch;
  }
  return o + "\"";
}

// exactNumber keeps the full value of each control, unlike the rounded figures of the filter text.
// The name goes in unquoted, so it must be a plain word.
std::string node(const std::string& name, const char* label, double freq, double q, double gain) {
  return "          { type = builtin name = " + name + " label = " + label + " control = { \"Freq\" = " +
         exactNumber(freq) + " \"Q\" = " + exactNumber(q) + " \"Gain\" = " + exactNumber(gain) + " } }\n";
}

}  // namespace

// A peaking filter passes with any Q. For a shelf the tolerance admits 0.707, which is about
// 0.0001 off, but not 0.71, which is about 0.003 off.
bool pipewireTakes(const EqFilter& f) {
  return f.type == FilterType::Peaking || std::fabs(f.q - kFixedShelfQ) <= 5e-4;
}

std::string renderPipewireDropIn(const EqChain& c) {
  std::string nodes = node("preamp", "bq_highshelf", 0, 1, c.preamp.chainDb);  // at 0 Hz a plain gain
  // Each node added below must also add its name here, in signal order, or it would be left out of
  // the links.
  std::vector<std::string> names{"preamp"};
  for (std::size_t i = 0; i < c.filters.size(); ++i) {
    const EqFilter& f = c.filters[i];
    if (!pipewireTakes(f))
      throw RunError("the PipeWire drop-in: filter " + std::to_string(i + 1) +
                     " is a shelf of Q " + exactNumber(f.q) +
                     "; PipeWire's filter-chain shelves have the fixed slope of Q 0.7071 (leave pipewire out of "
                     "--formats, or use a profile whose shelves have that Q)");
    names.push_back("eq_" + std::to_string(i + 1));
    nodes += node(names.back(), pipewireLabel(f.type), f.fcHz, f.q, f.gainDb);
  }
  if (!c.firFiles.empty()) {
    std::string files;
    // Without a folder the bare file name is written, which PipeWire must then find by itself. The
    // list holds one file per rate for the one convolver.
    for (const FirFile& f : c.firFiles) files += " " + quotedPw(c.folder.empty() ? f.name : c.folder + "/" + f.name);
    names.push_back("fir");
    nodes += "          { type = builtin name = fir label = convolver config = { filename = [" + files + " ] } }\n";
  }
  std::string links;
  // Joins each node to the one before it: two filters and an FIR give preamp to eq_1, eq_1 to eq_2
  // and eq_2 to fir. With the preamp alone there are no links.
  for (std::size_t i = 1; i < names.size(); ++i)
    links += "          { output = \"" + names[i - 1] + ":Out\" input = \"" + names[i] + ":In\" }\n";
  std::string t = "# PipeWire drop-in from ameq-autoeq";
  if (!c.description.empty()) t += ": " + c.description;
  t += ".\n# Copy it into ~/.config/pipewire/pipewire.conf.d/ and restart PipeWire: a sink named \"ameq correction\"\n"
       "# appears. The preamp keeps the filters" + std::string(c.firFiles.empty() ? "" : " and the FIR") +
       " from clipping; the FIR files are named by their full path.\n";
  t += "context.modules = [\n  { name = libpipewire-module-filter-chain\n    args = {\n"
       "      node.description = \"ameq correction\"\n      media.name = \"ameq correction\"\n"
       "      filter.graph = {\n        nodes = [\n" + nodes + "        ]\n        links = [\n" + links +
       "        ]\n      }\n      audio.channels = 2\n      audio.position = [ FL FR ]\n"
       "      capture.props = { node.name = \"effect_input.ameq\" media.class = Audio/Sink }\n"
       "      playback.props = { node.name = \"effect_output.ameq\" node.passive = true }\n    }\n  }\n]\n";
  return t;
}

}  // namespace autoeq
