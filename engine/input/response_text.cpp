/*
 * Turns the bytes of a text measurement into frequency, level and optional phase columns, or
 * throws an InputError naming the source and, for a bad row, the line. Bytes are read under a size
 * cap, decoded to UTF-8, cut into lines and fields, and sorted into comments, headers and data
 * rows by readRows. From there parseResponseRows hands the rows on in file order with line numbers
 * and headers, while parseResponseBytes sorts them and merges equal frequencies. Choices that a
 * user may want to know of are collected as notes. Text from the input is passed through
 * printable() before it enters a message.
 */
#include "input/response_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <sstream>

#include "errors.h"
#include "input/numbers.h"

namespace autoeq {

namespace {

// The shift turns bytes into whole MiB, rounding down, so a cap that is no multiple of 1 MiB would
// be shown too small.
std::string tooLarge(std::size_t cap, const char* what) {
  return "larger than " + std::to_string(cap >> 20) + " MiB, the most accepted for " + what;
}

// The stream's default of six significant digits applies: 12345.678 reads 12345.7. That suits
// messages and notes, its use here, but not data.
std::string formatNumber(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Encodes one code point in one to four bytes; 0xB0 becomes C2 B0. It does not check for
// surrogates, so the caller has to replace them first.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 after its byte-order mark to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&](std::size_t i) -> unsigned {
    const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // Starts behind the two bytes of the mark. An odd byte at the end forms no unit and is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      const unsigned v = unit(i + 2);
      if (v >= 0xDC00 && v < 0xE000) {
        // Each half carries ten bits above its base: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((static_cast<unsigned long>(u) - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Only the lone surrogate is consumed here, so the unit after it is still decoded on its own.
    appendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
  }
  return out;
}

// Length of the valid UTF-8 sequence of a printable character at s[i], or 0.
std::size_t printableUtf8(const std::string& s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c >= 0x20 && c < 0x7F) return 1;
  std::size_t len = 0;
  unsigned long cp = 0;
  // Lead bytes C0 and C1 could only begin overlong forms and those above F4 only code points past
  // U+10FFFF, so they fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (d & 0x3F);
  }
  // Two-byte sequences need no overlong test, as their lead starts at C2. E0 80 AF would decode to
  // 0x2F and is refused. The bound 0xA0 keeps out the control characters U+0080 to U+009F.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) || cp < 0xA0) return 0;
  return len;
}

// Looser than parseDouble: "nan", "inf" and "1e999" pass. Such a line is thus recognised as a data
// row and reported by rowValues as not finite, instead of being taken for a header.
bool numberLike(const std::string& field) {
  if (field.empty() || std::isspace(static_cast<unsigned char>(field[0]))) return false;
  char* end = nullptr;
  std::strtod(field.c_str(), &end);
  return end != field.c_str() && *end == '\0';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "-12,5" or "1000,25e0": digits, one comma between digits, no point. Quoted between comma
// separators ("20,5","80,3"), such a field holds a decimal comma.
bool decimalCommaNumber(const std::string& f) {
  // A second comma or a point makes the comma's role ambiguous, so "1,000,000" and "1,000.5" are
  // left alone.
  const auto comma = f.find(',');
  if (comma == std::string::npos || f.find(',', comma + 1) != std::string::npos || f.find('.') != std::string::npos)
    return false;
  if (comma == 0 || !isDigit(f[comma - 1]) || comma + 1 >= f.size() || !isDigit(f[comma + 1])) return false;
  std::string point = f;
  point[comma] = '.';
  return numberLike(point);
}

// The fields of one line, comment removed. A line holding a semicolon is split at semicolons, and
// its decimal commas become points. A line separated by tabs or spaces that holds no point and
// whose every comma stands between two digits ("1000,5<tab>80,25") uses decimal commas too, as
// exports in such locales do; any other line is split at runs of spaces, tabs and commas. Quotes
// group and are removed.
std::vector<std::string> splitFields(const std::string& line) {
  // Two passes: the first decides from the unquoted part before the comment how the line is
  // separated, the second cuts it. The decision needs the whole line, since a semicolon near the
  // end changes how earlier commas are read.
  bool semicolons = false, quoted = false, blanks = false, point = false, commasInNumbers = true;
  std::size_t end = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (quoted) continue;
    if (line[i] == '#') {
      end = i;
      break;
    }
    if (line[i] == ';') semicolons = true;
    if (line[i] == '.') point = true;
    if (line[i] == ',' && !(i > 0 && isDigit(line[i - 1]) && i + 1 < line.size() && isDigit(line[i + 1])))
      commasInNumbers = false;
  }
  // Blanks between fields, not around the line.
  const auto first = line.find_first_not_of(" \t");
  // With end at 0, end - 1 would wrap round and search the whole line, comment included. A
  // trailing blank must not count either: "1000,80 " has to split at its comma into 1000 and 80.
  const auto last = end == 0 ? std::string::npos : line.find_last_not_of(" \t", end - 1);
  for (std::size_t i = first; first != std::string::npos && last != std::string::npos && i < last; ++i)
    if (line[i] == ' ' || line[i] == '\t') blanks = true;
  // "1000,5<tab>80,25" gives 1000.5 and 80.25. In "1000, 80" the comma is not followed by a digit,
  // so it separates and the fields are 1000 and 80.
  const bool decimalCommas = !semicolons && blanks && !point && commasInNumbers;
  std::vector<std::string> fields;
  std::string cur;
  bool inField = false, wasQuoted = false;
  quoted = false;
  auto finish = [&] {
    if (semicolons) {
      const auto a = cur.find_first_not_of(" \t"), b = cur.find_last_not_of(" \t");
      cur = a == std::string::npos ? std::string() : cur.substr(a, b - a + 1);
      std::replace(cur.begin(), cur.end(), ',', '.');
      // Empty fields are kept between semicolons so that later columns hold their place:
      // "1000;;45" has three fields. With the other separators a run counts as one.
      fields.push_back(cur);
    } else if (inField) {
      if (decimalCommas || (wasQuoted && decimalCommaNumber(cur))) std::replace(cur.begin(), cur.end(), ',', '.');
      fields.push_back(cur);
    }
    cur.clear();
    inField = false;
    wasQuoted = false;
  };
  for (std::size_t i = 0; i < end; ++i) {
    const char ch = line[i];
    if (ch == '"') {
      quoted = !quoted;
      // An opening quote starts a field even if nothing follows, so "" yields an empty field
      // instead of vanishing.
      inField = true;
      wasQuoted = true;
      continue;
    }
    const bool sep = !quoted && (semicolons ? ch == ';' : (ch == ' ' || ch == '\t' || (ch == ',' && !decimalCommas)));
    if (sep) {
      finish();
    } else {
      cur += ch;
      inField = true;
    }
  }
  // The last field has no separator behind it. On a semicolon line it is added even when empty, so
  // "1000;80;" gives three fields.
  if (semicolons ? (!fields.empty() || inField || !cur.empty()) : inField) finish();
  if (semicolons && fields.size() == 1 && fields[0].empty()) fields.clear();
  return fields;
}

// True when a column heading reads as a phase (in degrees or radians, in the languages exports use).
bool namesPhase(const std::string& heading) {
  // Lower-cases byte by byte and looks for fragments anywhere in the heading, so "Phase (deg)"
  // matches twice over and one hit is enough.
  std::string h;
  for (char c : heading) h += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"pha", "fas", "faz", "vaihe", "deg", "rad", "angle", "arg", "\xC2\xB0", "\xCF\x86",
                           "\xE4\xBD\x8D\xE7\x9B\xB8"})  // °, φ, 位相
    if (h.find(word) != std::string::npos) return true;
  return false;
}

// The numbering is that of idx and v in rowValues.
const char* columnName(int which) { return which == 0 ? "frequency" : which == 1 ? "level" : "phase"; }

}  // namespace

// maxChars counts characters, not bytes, and an escaped byte counts as one. The dots appear only
// if text is left over: with a limit of 3, "abc" stays whole and "abcd" becomes "abc...".
std::string printable(const std::string& text, std::size_t maxChars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (chars == maxChars) return out + "...";
    const std::size_t len = printableUtf8(text, i);
    if (len) {
      out.append(text, i, len);
      i += len;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += hex;
      // Advances by a single byte after an invalid one, so a valid sequence right behind it is
      // still shown as text.
      ++i;
    }
    ++chars;
  }
  return out;
}

std::string displayName(const std::string& path) { return path == "-" ? "standard input" : printable(path, 200); }

namespace {

// The text of the bytes: UTF-16 with a byte-order mark converted, a UTF-8 one dropped; a control
// byte other than white space means the file is not text.
std::string decodeText(const std::string& raw, const std::string& name) {
  std::string text;
  if (raw.size() >= 2 && ((raw[0] == '\xFF' && raw[1] == '\xFE') || (raw[0] == '\xFE' && raw[1] == '\xFF')))
    text = utf16ToUtf8(raw, raw[0] == '\xFE');
  else if (raw.rfind("\xEF\xBB\xBF", 0) == 0)
    text = raw.substr(3);
  else
    text = raw;
  // The check runs after decoding, because UTF-16 text is full of zero bytes. UTF-16 without a
  // mark is therefore refused here, and the offset reported counts bytes of the decoded text.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
      throw InputError(name + ": not a text file (control byte " + printable(std::string(1, text[i])) + " at offset " +
                       std::to_string(i) + ")");
  }
  return text;
}

// The data rows as read, in file order, with their line numbers, and the header lines before them.
struct RawRows {
  // The vectors f, l, p and line run in parallel, one entry per data row; p holds 0 where there is
  // no phase column.
  std::vector<double> f, l, p;
  std::vector<int> line;
  std::vector<TextLine> headers;
  int phaseColumn = -1;  // 0-based; -1: none
};

// The frequency, level and phase of a data row (columns idx, -1 for none). Throws naming the line.
void rowValues(const std::vector<std::string>& fields, const int idx[3], const std::string& where, double v[3]) {
  for (int k = 0; k < 3; ++k) {
    // A column of -1 leaves v[k] as the caller set it, which is 0 in readRows.
    if (idx[k] < 0) continue;
    if (static_cast<int>(fields.size()) <= idx[k]) {
      throw InputError(where + ": " + std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s") +
                       ", no column " + std::to_string(idx[k] + 1) + " (" + columnName(k) + ")");
    }
    const std::string& field = fields[static_cast<std::size_t>(idx[k])];
    // numberLike picks the wording: "nan" is called not a finite number, "abc" not a number.
    if (!parseDouble(field, v[k]))
      throw InputError(where + ": '" + printable(field) + "' (" + columnName(k) + ") is not " +
                       (numberLike(field) ? "a finite number" : "a number"));
  }
  // Zero passes; just frequencies below it are refused.
  if (v[0] < 0) throw InputError(where + ": negative frequency " + formatNumber(v[0]) + " Hz");
  if (std::fabs(v[1]) > kMaxLevelDb)
    throw InputError(where + ": level " + formatNumber(v[1]) + " dB lies outside -" + formatNumber(kMaxLevelDb) + " .. " +
                     formatNumber(kMaxLevelDb) + " dB");
}

// The phase column found from the first data row: the third when it holds a number, unless a
// heading that names each column names the third as something else (a note then).
int phaseColumnFor(const std::vector<std::string>& fields, const std::vector<std::string>& header, const Columns& cols,
                   const std::string& name, std::vector<std::string>& notes) {
  const int fc = cols.freq - 1, lc = cols.level - 1;
  // A positive setting is a 1-based column, a negative one means no phase, and 0 asks for
  // detection, which the rest of the function does.
  if (cols.phase != 0) return cols.phase > 0 ? cols.phase - 1 : -1;
  if (static_cast<int>(fields.size()) < 3 || fc == 2 || lc == 2 || !numberLike(fields[2])) return -1;
  // Names can be matched to columns only when there are as many of them as fields; otherwise the
  // heading is ignored and the third column is taken as phase.
  if (header.size() == fields.size() && !namesPhase(header[2])) {
    notes.push_back(name + ": column 3 is headed '" + printable(header[2], 40) +
                    "', not a phase; read without phase (--columns 1,2,3 takes it as one)");
    return -1;
  }
  return 2;
}

// Every line is a comment, a header (before the data) or a data row.
RawRows readRows(const std::string& text, const std::string& name, const Columns& cols, std::vector<std::string>& notes) {
  const int fc = cols.freq - 1, lc = cols.level - 1;
  RawRows rows;
  rows.phaseColumn = cols.phase > 0 ? cols.phase - 1 : -1;
  int firstDataLine = 0;
  std::vector<std::string> header;  // the last heading before the data, when its names are delimited
  int lineNo = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(pos, eol - pos);
    // CR LF counts as one line end, and a lone CR or LF as one too. When no line end was found,
    // pos moves past the text and the loop stops.
    pos = eol + (eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n' ? 2 : 1);
    // Counted before comments and blank lines are skipped, so the numbers in messages match the
    // file.
    ++lineNo;
    const auto first = line.find_first_not_of(" \t\f\v");
    if (first == std::string::npos || line[first] == '*' || line[first] == '#') continue;
    const auto fields = splitFields(line);
    // A line made up of separators alone, such as ",,", has no fields and is passed over even
    // among the data.
    if (fields.empty()) continue;
    const std::string where = name + ", line " + std::to_string(lineNo);
    const bool rowLike = static_cast<int>(fields.size()) > fc && numberLike(fields[static_cast<std::size_t>(fc)]);
    // Before the data, a line that begins with a number but holds a word where the level goes
    // ("48000 Hz sweep") is a title.
    const bool wordForLevel = static_cast<int>(fields.size()) > lc &&
                              std::none_of(fields[static_cast<std::size_t>(lc)].begin(),
                                           fields[static_cast<std::size_t>(lc)].end(), isDigit) &&
                              !numberLike(fields[static_cast<std::size_t>(lc)]);  // "nan" is a row's
    if (!firstDataLine) {
      if (!rowLike || wordForLevel) {  // a header
        // A heading split at blanks alone would break "Frequency Hz" into two names, so it is not
        // used. It still clears an earlier heading, as the one nearest the data counts.
        header = line.find_first_of("\t,;\"") != std::string::npos ? fields : std::vector<std::string>();
        rows.headers.push_back({lineNo, line});
        continue;
      }
      // From here on a line that is not row-like is an error instead of a header.
      firstDataLine = lineNo;
      // The first data row fixes the phase column for the file; a later row too short to hold it
      // makes rowValues throw.
      rows.phaseColumn = phaseColumnFor(fields, header, cols, name, notes);
    } else if (!rowLike) {
      throw InputError(where + ": '" + printable(line) + "' is not a data row (data rows begin at line " +
                       std::to_string(firstDataLine) + ")");
    }
    const int idx[3] = {fc, lc, rows.phaseColumn};
    double v[3] = {0, 0, 0};
    rowValues(fields, idx, where, v);
    rows.f.push_back(v[0]);
    rows.l.push_back(v[1]);
    rows.p.push_back(v[2]);
    rows.line.push_back(lineNo);
  }
  return rows;
}

// The rows in ascending order, those of one frequency merged (levels and phases averaged), each
// with a note.
void sortAndMerge(const RawRows& rows, const std::string& name, FrequencyResponse& r) {
  const std::vector<double>& f = rows.f;
  // Sorts indices instead of rows, so the parallel vectors stay untouched and in step.
  std::vector<std::size_t> order(f.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!std::is_sorted(f.begin(), f.end())) {
    // Stability keeps rows of one frequency in file order, so their sums are formed in the same
    // order on each run.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return f[a] < f[b]; });
    r.notes.push_back(name + ": rows not in ascending order of frequency; sorted" +
                      std::string(std::is_sorted(f.rbegin(), f.rend()) ? " (they were descending)" : ""));
  }
  std::size_t merged = 0;
  double firstMerged = 0;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    double ls = 0, ps = 0;
    // Sorting has made equal frequencies adjacent, and they must match exactly. Rows 100, 100 and
    // 200 Hz with levels 80, 82 and 70 become 100 Hz at 81 and 200 Hz at 70, with merged at 1.
    while (j < order.size() && f[order[j]] == f[order[i]]) {
      ls += rows.l[order[j]];
      ps += rows.p[order[j]];
      ++j;
    }
    const double n = static_cast<double>(j - i);
    if (j - i > 1) {
      if (!merged) firstMerged = f[order[i]];
      // Counts the rows that disappear, not the groups: three rows of one frequency add 2.
      merged += j - i - 1;
    }
    r.freqHz.push_back(f[order[i]]);
    r.levelDb.push_back(ls / n);
    r.phaseDeg.push_back(ps / n);
    i = j;
  }
  if (merged)
    r.notes.push_back(name + ": " + std::to_string(merged) + " row" + (merged == 1 ? "" : "s") +
                      " of a frequency already given merged into it (levels" + (r.hasPhase ? " and phases" : "") +
                      " averaged), the first at " + formatNumber(firstMerged) + " Hz");
}

}  // namespace

// Keeps the rows as the file has them, unsorted and with repeated frequencies, so that line[i]
// still names the source of row i.
ResponseRows parseResponseRows(const std::string& raw, const std::string& name, const Columns& cols) {
  if (raw.size() > kMaxTextBytes) throw InputError(name + ": " + tooLarge(kMaxTextBytes, "a text file"));
  ResponseRows r;
  RawRows rows = readRows(decodeText(raw, name), name, cols, r.notes);
  if (rows.f.empty()) throw InputError(name + ": no data rows (expected frequency and level per line)");
  r.freqHz = std::move(rows.f);
  r.levelDb = std::move(rows.l);
  r.phaseDeg = std::move(rows.p);
  r.line = std::move(rows.line);
  r.headers = std::move(rows.headers);
  r.hasPhase = rows.phaseColumn >= 0;
  return r;
}

FrequencyResponse parseResponseBytes(const std::string& raw, const std::string& name, const Columns& cols) {
  if (raw.size() > kMaxTextBytes) throw InputError(name + ": " + tooLarge(kMaxTextBytes, "a text response"));
  const std::string text = decodeText(raw, name);
  FrequencyResponse r;
  const RawRows rows = readRows(text, name, cols, r.notes);
  if (rows.f.empty()) throw InputError(name + ": no data rows (expected frequency and level per line)");
  // Must be set before sortAndMerge, whose note mentions phases depending on it.
  r.hasPhase = rows.phaseColumn >= 0;
  sortAndMerge(rows, name, r);
  // Tested after merging, since many rows of a single frequency still make one point.
  if (r.freqHz.size() < 2) throw InputError(name + ": one frequency only; a response needs at least two");
  return r;
}

// Reads block by block and checks the cap after each, so no more than one block of 64 KiB beyond
// it is held. A null isAudio keeps the text cap.
std::string readStreamBytes(std::istream& in, const std::string& name, bool (*isAudio)(const std::string& head)) {
  std::string bytes;
  std::size_t cap = kMaxTextBytes;
  char block[65536];
  while (in) {
    in.read(block, sizeof block);
    // The last read usually falls short and sets the fail state, but gcount still tells how many
    // bytes arrived, so they are appended before the loop ends.
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
    // The larger cap applies once the first four bytes are recognised as audio, which has to
    // happen before the size test below.
    if (cap == kMaxTextBytes && bytes.size() >= 4 && isAudio && isAudio(bytes.substr(0, 4))) cap = kMaxAudioStreamBytes;
    if (bytes.size() > cap)
      throw InputError(name + ": " + tooLarge(cap, cap == kMaxTextBytes ? "a text response" : "an audio stream"));
  }
  // End of input also ends the loop; bad() singles out a real read failure.
  if (in.bad()) throw InputError(name + ": read error");
  return bytes;
}

// A path that cannot be examined gives false, so the error is left to whoever opens it.
bool isStreamPath(const std::string& path) {
  struct stat st;
  return path != "-" && stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

FrequencyResponse parseResponseText(std::istream& in, const std::string& name, const Columns& columns) {
  return parseResponseBytes(readStreamBytes(in, name, nullptr), name, columns);
}

FrequencyResponse readResponseText(const std::string& path, const Columns& columns) {
  if (path == "-") return parseResponseText(std::cin, displayName(path), columns);
  const std::string name = displayName(path);
  struct stat st;
  // A failed stat is not reported here, as opening the file below fails with its own reason.
  if (stat(path.c_str(), &st) == 0) {
    // A device may deliver bytes without end, so it is refused before opening.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) throw InputError(name + ": is a device, not a measurement file");
    // Refuses an oversized regular file without reading it. Pipes have no meaningful size and are
    // held to the cap in readStreamBytes.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxTextBytes)
      throw InputError(name + ": " + tooLarge(kMaxTextBytes, "a text response"));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(name + ": cannot open (" + std::strerror(errno) + ")");
  return parseResponseText(in, name, columns);
}

}  // namespace autoeq
