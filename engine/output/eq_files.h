// The files an equaliser loads as they are: one writer per consumer, each a pure function of the
// filters, the preamp and the FIR files of a run (eq_chain below).
//
// Every file that carries a preamp starts with it (PipeWire's parametric-equaliser loader reads the
// preamp from the first line and nothing else there), and that preamp keeps the whole chain written
// (filters and FIR together) from clipping; where the filters may be loaded alone, the figure for
// them alone is stated beside it.
#pragma once

#include <string>
#include <vector>

#include "output/sections.h"

namespace autoeq {

struct FirFile {
  int fs = 0;
  std::string name;  // in the output folder
};

struct EqChain {
  std::vector<EqFilter> filters;   // in order of frequency
  int fitFs = 48000;               // the rate the filters were fitted at
  int inputFs = 0;                 // the measurement's own rate (0: fitFs)
  PreampInfo preamp;
  std::vector<FirFile> firFiles;   // the FIR at each rate written (empty: no FIR)
  std::vector<int> rates;          // the equaliser rates the files are written for
  std::string folder;              // the output folder as an absolute path (for consumers that need one;
                                   // empty: the files are named alone)
  std::string description;         // what was measured, for comments
  std::string device;              // the device profile the filters are on (empty: the library's bells)
};

// bells.txt: "Preamp: X dB" on line 1, comments, then "Filter N: ON PK|LSC|HSC Fc F Hz Gain G dB Q Q".
std::string renderFilterFile(const EqChain& c);
// The Filter lines alone, as the summary shows them.
std::string renderFilterLines(const std::vector<EqFilter>& filters);

// config.txt for EqualizerAPO: Preamp, the filters, and the FIR by "Convolution:" (one file per
// rate, chosen by the device's rate).
std::string renderApoConfig(const EqChain& c);

// camilladsp.yml (CamillaDSP 2): stdin to stdout at the first rate written, a Gain filter for the
// preamp, Biquad filters, the FIR as a Conv filter of the file for the running rate
// ($samplerate$ in its name), one Filter step per channel and no mixer.
std::string renderCamillaConfig(const EqChain& c);

// A PipeWire drop-in (pipewire.conf.d) that loads libpipewire-module-filter-chain: the preamp as a
// builtin bq_highshelf at 0 Hz (a plain gain), the filters as builtin bq_peaking, bq_lowshelf and
// bq_highshelf nodes, the FIR as a builtin convolver of the files for every rate (PipeWire takes
// the closest). PipeWire's shelves before 1.0 have a fixed slope (that of Q 0.7071); a shelf of
// another Q is refused with RunError naming it.
std::string renderPipewireDropIn(const EqChain& c);
// True when PipeWire's filter-chain can run the filter as written (every bell; a shelf of Q 0.707).
bool pipewireTakes(const EqFilter& f);

// graphic_eq.txt: the Preamp line, then one "GraphicEQ: F G; F G; ..." line (the whole EQ written
// at 1/12-octave points from 20 Hz to 20 kHz, read off eqDb per bin of freqHz).
std::string renderGraphicEq(const std::vector<double>& freqHz, const std::vector<double>& eqDb);

// biquads.txt: every section at every rate in two labelled conventions: the standard one,
// H(z) = (b0 + b1 z^-1 + b2 z^-2)/(1 + a1 z^-1 + a2 z^-2), and that of DSP boards which take
// a1 and a2 negated (y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2). 17 significant digits: the
// numbers read back to the same doubles.
std::string renderBiquads(const EqChain& c);

// Shortest decimal form that reads back to the same double.
std::string exactNumber(double v);

}  // namespace autoeq
