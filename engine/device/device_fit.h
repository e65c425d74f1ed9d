// The fit on a device's own values: filters whose every parameter is one the device accepts, fitted
// to the correction the pass asked for, within the same limits (every Q at most maxQ, the summed
// boost at most maxBoost at every frequency), with shelves where the profile allows them.
//
// It starts from the library's bells (the strongest, as many as the device has filters; a graphic
// equaliser's bands at the correction's level at their centres), each put on the device's grid,
// and moves one parameter of one filter at a time by 1, 2, 4 or 8 grid steps (centre, gain, Q; the
// lowest filter may become a low shelf and the highest a high shelf, with Q on the shelf grid),
// keeping a move only where the objective falls and the limits hold. The objective is the fit's:
// sum over 1/48-octave points of w^2 (c - level)^2, with c the pass's correction curve (at most
// maxBoost; target less smoothed response where the result has none) and w the pass's window. A last check on a 1/768-octave scan at every
// rate written lowers a boost by grid steps until the summed boost holds. The pass's FIR corrects what the library's
// bells leave, so it does not go with these filters: a device's files hold its filters alone.
#pragma once

#include <string>
#include <vector>

#include "device/profile.h"
#include "output/sections.h"
#include "pass/pass.h"

namespace autoeq {

struct DeviceFit {
  std::vector<EqFilter> filters;   // in order of frequency; a parametric device's gain-0 filters left out
  std::vector<double> eqDb;        // their summed level per bin of the result's freqHz
  double rmsLibrary = 0, rmsDevice = 0;  // flat band RMS through the library's bells, through these
  double maxFromLibraryDb = 0;     // largest difference from the library bells' level over the band
  int moves = 0;                   // moves kept
};

// rates: the equaliser rates the filters are written for; the summed boost holds at each of them
// (and at the fit rate).
DeviceFit fitToDevice(const PassResult& r, const PassConfig& cfg, const DeviceProfile& p, std::vector<int> rates);

// True when every value of the filter is one the profile accepts.
bool onDeviceGrid(const EqFilter& f, const DeviceProfile& p);

}  // namespace autoeq
