/*
 * Parses rows of numbers into a FrequencyResponse and stops at the first fault with an InputError.
 * readResponseText opens the file and hands the stream to parseResponseText, which cuts each data
 * row up with splitFields, checks it and then appends it. Since a row is appended only after its
 * checks have passed, the three vectors stay the same length.
 */
#include "response_text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "errors.h"
#include "options.h"

namespace autoeq {

namespace {

// A run of separators counts as one, so "100,,80" gives two fields and no empty one. Taking '\r'
// as a separator drops the end of a CRLF line.
std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string cur;
  for (char ch : line) {
    if (ch == ' ' || ch == '\t' || ch == ',' || ch == '\r') {
      if (!cur.empty()) fields.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) fields.push_back(cur);
  return fields;
}

std::string formatNumber(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

FrequencyResponse parseResponseText(std::istream& in, const std::string& name) {
  FrequencyResponse r;
  std::string line;
  int lineNo = 0;
  std::size_t columns = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // UTF-8 byte-order mark
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r')) ++first;
    if (first == line.size()) continue;
    // isalpha is undefined for negative values, which a plain char can hold for bytes from 0x80
    // up.
    const unsigned char c0 = static_cast<unsigned char>(line[first]);
    if (c0 == '*' || c0 == '#' || std::isalpha(c0)) continue;

    const std::string where = name + ", line " + std::to_string(lineNo);
    const auto fields = splitFields(line.substr(first));
    if (fields.size() < 2 || fields.size() > 3)
      throw InputError(where + ": expected frequency, level and optional phase, found " +
                       std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s"));
    if (columns == 0) columns = fields.size();
    if (fields.size() != columns)
      throw InputError(where + ": " + std::to_string(fields.size()) + " fields where earlier rows have " +
                       std::to_string(columns));
    double v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!parseDouble(fields[i], v[i])) throw InputError(where + ": '" + fields[i] + "' is not a number");
    if (v[0] < 0) throw InputError(where + ": negative frequency " + formatNumber(v[0]) + " Hz");
    // The comparison is strict: 100 after 100 is refused as well as 90 after 100.
    if (!r.freqHz.empty() && !(v[0] > r.freqHz.back()))
      throw InputError(where + ": frequencies not ascending (" + formatNumber(v[0]) + " Hz after " +
                       formatNumber(r.freqHz.back()) + " Hz)");
    r.freqHz.push_back(v[0]);
    r.levelDb.push_back(v[1]);
    r.phaseDeg.push_back(v[2]);
  }
  // getline ends the loop both at the end of the file and on a read error; without this test a
  // partly read response could pass as whole.
  if (in.bad()) throw InputError(name + ": read error");
  if (r.freqHz.empty()) throw InputError(name + ": no numeric rows (expected frequency and level per line)");
  r.hasPhase = columns == 3;
  return r;
}

FrequencyResponse readResponseText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": cannot open (" + std::strerror(errno) + ")");
  return parseResponseText(in, path);
}

}  // namespace autoeq
