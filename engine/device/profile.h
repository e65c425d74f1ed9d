// Device profiles: what an equaliser accepts. A profile gives the number of filters, the types
// allowed (peaking, low shelf, high shelf), the values each parameter may take (a range with a
// linear step, a range in fractional-octave steps, or a list), fixed bands for a graphic
// equaliser (each band's centre and Q fixed, only its gain set), the preamp's range and step, and
// the device's sample rates.
//
// The file form, one "key = value" a line ('#' comment lines, and " # ..." after a value):
//   name    = My DSP
//   filters = 10
//   types   = PK, LSC, HSC              (any of them; PK alone by default)
//   fc      = 20 .. 20000 step 1        (or: 20 .. 20000 octave 1/60; or: list 31, 63, 125)
//   gain    = -12 .. 12 step 0.5
//   q       = 0.25 .. 8 step 0.01
//   shelf-q = 0.4 .. 0.7 step 0.05      (the Q of shelves; default 0.4 .. 0.7 step 0.05)
//   bands   = 31, 63, 125, 250          (a graphic equaliser: these centres, every band used)
//   band-q  = 1.41                      (the Q of the bands)
//   preamp  = -12 .. 12 step 0.5
//   rates   = 44100, 48000
// Values on an "octave" grid are lo * 2^(k * fraction), rounded to 0.01 Hz; every grid value is
// kept at a number of decimals the equaliser files print exactly.
#pragma once

#include <string>
#include <vector>

namespace autoeq {

// The values a parameter may take, ascending.
class ValueGrid {
 public:
  ValueGrid() = default;
  static ValueGrid linear(double lo, double hi, double step);
  static ValueGrid octaves(double lo, double hi, double fraction);
  static ValueGrid list(std::vector<double> values);

  const std::vector<double>& values() const { return values_; }
  bool empty() const { return values_.empty(); }
  // True when v is one of the values (to 1e-9 relative: as read back from text).
  bool accepts(double v) const;
  // The index of the value nearest v.
  std::size_t nearest(double v) const;
  // The index of the largest value not above v (0 when all are above).
  std::size_t floorIndex(double v) const;
  std::string describe() const;  // "20 .. 20000 Hz step 1", as the profile states it

 private:
  std::vector<double> values_;
  std::string text_;
};

struct DeviceProfile {
  std::string name;
  int filters = 10;
  bool peaking = true, lowShelf = false, highShelf = false;
  ValueGrid fc, gain, q, shelfQ, preamp;
  std::vector<double> bands;  // graphic equaliser: fixed centres (fc and q unused then)
  double bandQ = 0;
  std::vector<int> rates;
  bool graphic() const { return !bands.empty(); }
};

// The built-in profiles by name: generic-10 (10-band parametric), graphic-10, graphic-31 and
// dsp-board (1/60-octave Fc steps).
std::vector<std::string> builtInProfileNames();
// A built-in profile by name, else a profile file. Throws InputError naming the file and line.
DeviceProfile loadProfile(const std::string& nameOrFile);
DeviceProfile parseProfile(const std::string& text, const std::string& name);

}  // namespace autoeq
