// Seat to seat: a correction fitted at one seat of a generated room, measured at that seat and at
// neighbours 10 - 50 cm away. Per room and kind: the flat RMS deviation (1/6-octave smoothing,
// each range's mean removed) over the modal range (band's lower edge to the transition) and
// above it, with no correction and with the bells and FIR fitted at the main seat. A plain
// program: `bench_room_seats` prints the table; run by hand.
#include <cstdio>

#include "pass/pass.h"
#include "room/kind.h"
#include "room/carry.h"
#include "room/seats.h"

using namespace autoeq;

namespace {

void table(const RoomModel& room, const PassConfig& cfg, const char* label) {
  const int fs = 48000, n = analysisSize(fs);
  const std::vector<Seat> seats = seatsAround(mainSeat(room));
  Measurement m;
  m.description = room.name;
  m.fs = fs;
  m.ir = seatResponse(room, seats[0].at, 0, fs, n);
  const PassResult r = runPass(m, cfg, nullptr);
  std::printf("\n%s, %s: %zu bells, FIR %s, transition %.0f Hz, band %.0f - %.0f Hz\n", room.name.c_str(), label,
              r.bells.size(), r.fir.empty() ? "no" : "yes", r.transitionHz, r.bandLo, r.bandHi);
  std::printf("%-12s %14s %14s %8s %14s %8s\n", "seat", "modal before", "modal after", "kept", "above before",
              "above after");
  const double split = r.transitionHz > 0 ? r.transitionHz : 350;
  double ownGain = 0;
  for (std::size_t i = 0; i < seats.size(); ++i) {
    const std::vector<double> ir = i == 0 ? m.ir : seatResponse(room, seats[i].at, static_cast<int>(i), fs, n);
    const RangeFigures f = figuresAtSeat(r, ir, cfg.smoothing, split);
    if (i == 0) ownGain = f.modalBefore - f.modalAfter;
    std::printf("%-12s %14.2f %14.2f %7.0f%% %14.2f %8.2f\n", seats[i].name.c_str(), f.modalBefore, f.modalAfter,
                ownGain > 0 ? 100 * (f.modalBefore - f.modalAfter) / ownGain : 0.0, f.aboveBefore, f.aboveAfter);
  }
}

}  // namespace

int main() {
  for (const RoomModel& room : {standardRoom(), liveRoom()}) {
    for (const char* kind : {"room", "headphone"}) {
      PassConfig cfg;
      cfg.kind = kindFromName(kind);
      table(room, cfg, kind);
    }
  }
  return 0;
}
