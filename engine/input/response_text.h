// Frequency-response text files as measurement programs export them: one row per frequency with
// the frequency (Hz), the level (dB) and optionally the phase (degrees).
//
// - Encoding: UTF-8 with or without a byte-order mark, or UTF-16 (either byte order) with one.
//   Line ends CR, LF or CRLF.
// - Before the first data row any line is a header and skipped (CSV headers such as
//   "Frequency","SPL" included). Lines starting with '*' or '#' are comments anywhere, and so is
//   everything from a '#' to the end of a line. After the first data row every other line must be
//   a data row.
// - Fields are separated by spaces, tabs or commas; or, in a line that holds a semicolon, by
//   semicolons, and then a comma inside a number is its decimal point. A field may be quoted.
// - Columns: frequency, level and phase are columns 1, 2 and 3 (the phase only when the first data
//   row's third field is a number), or as picked by a Columns value.
// - Rows out of order are sorted; rows of equal frequency are merged (levels and phases averaged).
//   Either is reported in the notes.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace autoeq {

struct FrequencyResponse {
  std::vector<double> freqHz;    // strictly ascending, first >= 0
  std::vector<double> levelDb;
  std::vector<double> phaseDeg;  // zeros when the file has no phase column
  bool hasPhase = false;
  std::vector<std::string> notes;  // what was done to the rows (sorted, merged), for standard error
};

// Which columns (1 = first) hold the frequency, the level and the phase; phase 0 means the third
// column when the first data row has a number there, -1 none.
struct Columns {
  int freq = 1, level = 2, phase = 0;
};

// What a response may be: a text file of at most kMaxTextBytes (checked before it is read), levels
// within +-kMaxLevelDb. A stream (standard input, a pipe) is read whole into memory: at most
// kMaxTextBytes, or kMaxAudioStreamBytes when it starts like an audio file.
constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxAudioStreamBytes = std::size_t{512} << 20;
constexpr double kMaxLevelDb = 400;

// The bytes of a stream, read whole; isAudio tells from its first bytes whether the larger cap
// applies. Throws InputError "NAME: read error" or "NAME: larger than ... (the largest accepted)".
std::string readStreamBytes(std::istream& in, const std::string& name, bool (*isAudio)(const std::string& head));

// True for a path that names a pipe or a socket (such as /dev/stdin of a pipeline): it is read once,
// as a stream, like standard input.
bool isStreamPath(const std::string& path);

// The data rows of a response text as they stand in the file: not sorted, none merged; line[i] is
// row i's line number; headers the lines before the first row that are not comments. The readers
// of targets and calibrations judge repeated frequencies themselves. Throws as readResponseText
// does, except for the checks on the merged rows.
struct TextLine {
  int number = 0;
  std::string text;
};
struct ResponseRows {
  std::vector<double> freqHz, levelDb, phaseDeg;
  std::vector<int> line;
  std::vector<TextLine> headers;
  bool hasPhase = false;
  std::vector<std::string> notes;
};
ResponseRows parseResponseRows(const std::string& bytes, const std::string& name, const Columns& columns = Columns());

// Reads and checks a response; path "-" is standard input. Throws InputError "NAME: problem" (with
// the line number where one line is at fault) for a file that cannot be read, is not text, has no
// data rows, has a malformed row, has a negative or non-finite value or a level beyond kMaxLevelDb,
// or is a device or larger than kMaxTextBytes. Text from the file in a
// message is shown in printable characters only.
FrequencyResponse readResponseText(const std::string& path, const Columns& columns = Columns());
FrequencyResponse parseResponseText(std::istream& in, const std::string& name, const Columns& columns = Columns());
FrequencyResponse parseResponseBytes(const std::string& bytes, const std::string& name,
                                     const Columns& columns = Columns());

// The name a path has in messages: "standard input" for "-", else the path in printable characters.
std::string displayName(const std::string& path);

// Text in printable characters: valid UTF-8 of printable characters is kept, every other byte shown
// as \xNN; at most maxChars characters, then "...".
std::string printable(const std::string& text, std::size_t maxChars = 60);

}  // namespace autoeq
