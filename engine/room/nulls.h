// Nulls: dips narrow and deep enough to be a cancellation at the microphone's point (two paths
// of nearly equal level in opposite phase, a seat at a mode's node) rather than a deficit of the
// loudspeaker. A step away the cancellation moves or vanishes, so a boost there fills nothing a
// listener hears and spends headroom and amplifier power; the correction gets no boost there.
//
// A dip is a local minimum of the fine-resolution response (1/48-octave points over the band).
// Its surroundings are the lower of the highest levels within kNullShoulderOct on either side;
// its depth is how far it lies below them; its width is the span (octaves) over which it lies more
// than half its depth below them. A null is a dip at least `depthDb` deep and at most `widthOct`
// wide. Defaults: 6 dB (half the pressure: two paths nearly cancel; the dips of 5 dB and more that
// boosts were measured to fill) and 1/3 octave at half depth (a bell of Q 4 or more; a wider
// deficit, a baffle step or a broad room dip, carries to nearby seats and may be boosted).
// The part left alone is where the dip lies more than 3 dB (or half its depth, if less) below its
// surroundings. Dips at the band's ends are not nulls (one side is not measured).
#pragma once

#include <string>
#include <vector>

namespace autoeq {

constexpr double kNullDepthDb = 6.0;
constexpr double kNullWidthOct = 1.0 / 3;
constexpr double kNullShoulderOct = 0.5;

struct Null {
  double centreHz = 0, depthDb = 0, widthOct = 0;
  double loHz = 0, hiHz = 0;  // the part that gets no boost
};

// Nulls of levelDb (per bin of freqHz, bins evenly spaced from 0 Hz) within lo .. hi.
std::vector<Null> findNulls(const std::vector<double>& freqHz, const std::vector<double>& levelDb, double lo,
                            double hi, double depthDb = kNullDepthDb, double widthOct = kNullWidthOct);

// True where f lies in the part of a null left alone.
bool inNull(const std::vector<Null>& nulls, double f);

// "null at 63 Hz (-14.8 dB, 0.18 octave) left alone"
std::string describeNull(const Null& n);

}  // namespace autoeq
