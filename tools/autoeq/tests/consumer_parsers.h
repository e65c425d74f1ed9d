// Strict readers of the equaliser files, each written from its consumer's documentation (and, for
// PipeWire's parametric-equaliser loader, in the terms of its source): anything the consumer would
// not take throws std::runtime_error naming the line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct ParsedFilter {
  std::string type;  // PK, LSC, HSC
  double fc = 0, gain = 0, q = 0;
};

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline double strictNumber(const std::string& s, const std::string& where) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0') throw std::runtime_error(where + ": '" + s + "' is not a number");
  return v;
}

// PipeWire's param_eq file reading (filter-graph builtin): getline() the first line and take its
// second field, at most 6 characters, as the preamp; then every line that sscanf() reads with
// "%*s %*d: %3s %3s %*s %8s %*s %*s %6s %*s %*c %6s" as 5 fields is a filter when its state is ON and
// its type PK, LSC or HSC. Returns the preamp (NaN when line 1 gives none) and the filters.
struct PipewireParamEq {
  double preamp = 0;
  bool hasPreamp = false;
  std::vector<ParsedFilter> filters;
};
inline PipewireParamEq readAsPipewireParamEq(const std::string& text) {
  PipewireParamEq r;
  const std::vector<std::string> lines = linesOf(text);
  if (lines.empty()) return r;
  char gain[7] = {0}, filter[4] = {0}, type[4] = {0}, freq[9] = {0}, q[7] = {0};
  if (std::sscanf(lines[0].c_str(), "%*s %6s %*s", gain) == 1) {
    char* end = nullptr;
    r.preamp = std::strtod(gain, &end);
    r.hasPreamp = end != gain && *end == '\0';
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (std::sscanf(lines[i].c_str(), "%*s %*d: %3s %3s %*s %8s %*s %*s %6s %*s %*c %6s", filter, type, freq, gain, q) != 5)
      continue;
    const std::string t = type;
    if (std::string(filter) != "ON" || (t != "PK" && t != "LSC" && t != "HSC")) continue;
    r.filters.push_back({t, std::strtod(freq, nullptr), std::strtod(gain, nullptr), std::strtod(q, nullptr)});
  }
  return r;
}

// The text form of equaliser software: "Filter N: ON PK|LSC|HSC Fc F Hz Gain G dB Q Q", numbered 1, 2, ...
inline ParsedFilter strictFilterLine(const std::string& line, int number, const std::string& where) {
  std::istringstream s(line);
  std::vector<std::string> w;
  std::string t;
  while (s >> t) w.push_back(t);
  if (w.size() != 12 || w[0] != "Filter" || w[1] != std::to_string(number) + ":" || w[2] != "ON" ||
      (w[3] != "PK" && w[3] != "LSC" && w[3] != "HSC") || w[4] != "Fc" || w[6] != "Hz" || w[7] != "Gain" ||
      w[9] != "dB" || w[10] != "Q")
    throw std::runtime_error(where + ": not a filter line: " + line);
  return {w[3], strictNumber(w[5], where), strictNumber(w[8], where), strictNumber(w[11], where)};
}

inline double strictPreamp(const std::string& line, const std::string& where) {
  std::istringstream s(line);
  std::string a, v, b, extra;
  s >> a >> v >> b;
  if (a != "Preamp:" || b != "dB" || (s >> extra)) throw std::runtime_error(where + ": not 'Preamp: X dB': " + line);
  return strictNumber(v, where);
}

// EqualizerAPO config.txt: Preamp, Filter lines, If:/ElseIf:/Else:/EndIf: on sampleRate, and
// Convolution: of a file name; '#' comments.
struct ApoConfig {
  double preamp = 0;
  std::vector<ParsedFilter> filters;
  std::map<int, std::string> convolutionByRate;  // 0: the Else: branch
};
inline ApoConfig readApoConfig(const std::string& text) {
  ApoConfig c;
  int branchRate = -1;  // -1: outside If:, 0: Else:
  bool preamp = false, ended = false;
  const std::vector<std::string> lines = linesOf(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::string where = "config.txt, line " + std::to_string(i + 1);
    if (l.empty() || l[0] == '#') continue;
    if (l.rfind("Preamp:", 0) == 0) {
      if (preamp) throw std::runtime_error(where + ": a second preamp");
      c.preamp = strictPreamp(l, where);
      preamp = true;
    } else if (l.rfind("Filter ", 0) == 0) {
      if (branchRate != -1) throw std::runtime_error(where + ": a filter inside a rate branch");
      c.filters.push_back(strictFilterLine(l, static_cast<int>(c.filters.size()) + 1, where));
    } else if (l.rfind("If: sampleRate == ", 0) == 0 || l.rfind("ElseIf: sampleRate == ", 0) == 0) {
      const bool first = l[0] == 'I';
      if (first != (branchRate == -1) || ended) throw std::runtime_error(where + ": misplaced " + l);
      branchRate = static_cast<int>(strictNumber(l.substr(l.find("== ") + 3), where));
    } else if (l == "Else:") {
      if (branchRate <= 0) throw std::runtime_error(where + ": Else: without If:");
      branchRate = 0;
    } else if (l == "EndIf:") {
      if (branchRate == -1) throw std::runtime_error(where + ": EndIf: without If:");
      branchRate = -1;
      ended = true;
    } else if (l.rfind("Convolution: ", 0) == 0) {
      if (branchRate == -1 || c.convolutionByRate.count(branchRate)) throw std::runtime_error(where + ": misplaced " + l);
      c.convolutionByRate[branchRate] = l.substr(13);
    } else {
      throw std::runtime_error(where + ": not a command EqualizerAPO knows: " + l);
    }
  }
  if (!preamp || branchRate != -1) throw std::runtime_error("config.txt: no preamp, or an If: left open");
  return c;
}

// The block-style YAML that CamillaDSP's configuration uses, as far as the file needs it: mappings
// "key: value" and "key:" with a deeper block, lists "- item" and "- key: value" entries; two-space
// indents; '#' comment lines. A tree of nodes.
struct YamlNode {
  std::string scalar;
  std::vector<std::pair<std::string, YamlNode>> map;
  std::vector<YamlNode> list;
  const YamlNode& at(const std::string& key) const {
    for (const auto& kv : map)
      if (kv.first == key) return kv.second;
    throw std::runtime_error("yaml: no key '" + key + "'");
  }
  bool has(const std::string& key) const {
    for (const auto& kv : map)
      if (kv.first == key) return true;
    return false;
  }
};

inline YamlNode parseYamlBlock(const std::vector<std::pair<int, std::string>>& lines, std::size_t& i, int indent);
inline void parseYamlEntry(const std::vector<std::pair<int, std::string>>& lines, std::size_t& i, int indent,
                           const std::string& body, YamlNode& into) {
  const auto colon = body.find(':');
  if (colon == std::string::npos || (colon + 1 < body.size() && body[colon + 1] != ' '))
    throw std::runtime_error("yaml line " + std::to_string(i + 1) + ": not 'key: value': " + body);
  const std::string key = body.substr(0, colon);
  for (const auto& kv : into.map)
    if (kv.first == key) throw std::runtime_error("yaml: duplicate key " + key);
  YamlNode value;
  if (colon + 1 < body.size()) {
    value.scalar = body.substr(colon + 2);
    ++i;
  } else {
    ++i;
    if (i >= lines.size() || lines[i].first <= indent) throw std::runtime_error("yaml: empty block for " + key);
    value = parseYamlBlock(lines, i, lines[i].first);
  }
  into.map.emplace_back(key, value);
}
inline YamlNode parseYamlBlock(const std::vector<std::pair<int, std::string>>& lines, std::size_t& i, int indent) {
  YamlNode node;
  while (i < lines.size() && lines[i].first >= indent) {
    if (lines[i].first != indent) throw std::runtime_error("yaml line " + std::to_string(i + 1) + ": bad indent");
    const std::string& body = lines[i].second;
    if (body.rfind("- ", 0) == 0) {
      if (!node.map.empty()) throw std::runtime_error("yaml: a list item in a mapping");
      const std::string item = body.substr(2);
      YamlNode entry;
      if (item.find(": ") != std::string::npos || item.back() == ':') {
        // "- key: value" starts a mapping whose further keys are indented by two more.
        std::vector<std::pair<int, std::string>> shifted(lines);
        shifted[i] = {indent + 2, item};
        parseYamlEntry(shifted, i, indent + 2, item, entry);
        while (i < lines.size() && lines[i].first == indent + 2) parseYamlEntry(lines, i, indent + 2, lines[i].second, entry);
      } else {
        entry.scalar = item;
        ++i;
      }
      node.list.push_back(entry);
    } else {
      if (!node.list.empty()) throw std::runtime_error("yaml: a mapping key in a list");
      parseYamlEntry(lines, i, indent, body, node);
    }
  }
  return node;
}
inline YamlNode parseYaml(const std::string& text) {
  std::vector<std::pair<int, std::string>> lines;
  for (const std::string& l : linesOf(text)) {
    const auto first = l.find_first_not_of(' ');
    if (first == std::string::npos || l[first] == '#') continue;
    if (l.find('\t') != std::string::npos) throw std::runtime_error("yaml: a tab");
    lines.emplace_back(static_cast<int>(first), l.substr(first));
  }
  std::size_t i = 0;
  YamlNode root = parseYamlBlock(lines, i, 0);
  if (i != lines.size()) throw std::runtime_error("yaml: text left over");
  return root;
}
