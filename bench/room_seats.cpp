// Seat to seat: a correction fitted at one seat of a generated room, measured at that seat and at
// neighbours 10 - 50 cm away. Per room and kind: the flat RMS deviation (1/6-octave smoothing,
// each range's mean removed) over the modal range (band's lower edge to the transition) and
// above it, with no correction and with the bells and FIR fitted at the main seat; "kept" is a
// seat's modal improvement as a share of the main seat's. Then eight seats 50 cm from the main
// one in every direction at ear height, and their mean (its "kept" the mean improvement's share).
// A plain program: `bench_room_seats` prints the tables; run by hand.
#include <cstdio>

#include "pass/pass.h"
#include "room/kind.h"
#include "room/carry.h"
#include "room/seats.h"

using namespace autoeq;

namespace {

constexpr int kRingSeats = 8;
constexpr double kRingRadiusM = 0.5;

void row(const char* name, const RangeFigures& f, double ownGain) {
  std::printf("%-15s %11.2f %14.2f %7.0f%% %14.2f %8.2f\n", name, f.modalBefore, f.modalAfter,
              ownGain > 0 ? 100 * (f.modalBefore - f.modalAfter) / ownGain : 0.0, f.aboveBefore, f.aboveAfter);
}

void table(const RoomModel& room, const PassConfig& cfg, const char* label) {
  const int fs = 48000, n = analysisSize(fs);
  std::vector<Seat> seats = seatsAround(mainSeat(room));
  const std::size_t nearby = seats.size();
  for (const Seat& s : seatsOnRing(mainSeat(room), kRingRadiusM, kRingSeats)) seats.push_back(s);
  Measurement m;
  m.description = room.name;
  m.fs = fs;
  m.ir = seatResponse(room, seats[0].at, 0, fs, n);
  const PassResult r = runPass(m, cfg, nullptr);
  std::printf("\n%s, %s: %zu bells, FIR %s, transition %.0f Hz, band %.0f - %.0f Hz\n", room.name.c_str(), label,
              r.bells.size(), r.fir.empty() ? "no" : "yes", r.transitionHz, r.bandLo, r.bandHi);
  std::printf("%-15s %11s %14s %8s %14s %8s\n", "seat", "modal before", "modal after", "kept", "above before",
              "above after");
  const double split = r.transitionHz > 0 ? r.transitionHz : 350;
  double ownGain = 0;
  RangeFigures ring;
  for (std::size_t i = 0; i < seats.size(); ++i) {
    const std::vector<double> ir = i == 0 ? m.ir : seatResponse(room, seats[i].at, static_cast<int>(i), fs, n);
    const RangeFigures f = figuresAtSeat(r, ir, cfg.smoothing, split);
    if (i == 0) ownGain = f.modalBefore - f.modalAfter;
    if (i == nearby) std::printf("%d seats %.0f cm away, round the main seat:\n", kRingSeats, 100 * kRingRadiusM);
    row(seats[i].name.c_str(), f, ownGain);
    if (i < nearby) continue;
    ring.modalBefore += f.modalBefore / kRingSeats;
    ring.modalAfter += f.modalAfter / kRingSeats;
    ring.aboveBefore += f.aboveBefore / kRingSeats;
    ring.aboveAfter += f.aboveAfter / kRingSeats;
  }
  row("mean of 8", ring, ownGain);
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
