// Generated seats of one room: the impulse response of a loudspeaker at several listening positions
// of a rectangular room, so that a correction fitted at one seat can be judged at its neighbours.
//
// Below the crossover the response is the room's modal sum (axial, tangential and oblique modes of
// a rigid-walled box, each a damped resonance with the decay time of its class); above it the
// direct sound, early reflections from image sources up to second order (their delays follow the
// listener's position) and a diffuse tail whose noise is correlated with the main seat's as a
// diffuse field's is (sin(kd)/(kd) at distance d). The two parts meet in a
// fourth-order crossover whose branches sum to an all-pass, and the loudspeaker's own second-order
// high-pass shapes the whole. Everything is deterministic: the same seat gives the same samples on
// every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace autoeq {

struct Point3 {
  double x = 0, y = 0, z = 0;  // metres from the corner at the origin
};

// A broad feature of the loudspeaker's own response (a standard peaking section), the same at every
// seat: what a correction above the transition should find and what carries to the neighbours.
struct Voicing {
  double fcHz, gainDb, q;
};

struct RoomModel {
  std::string name;
  double lx = 5.3, ly = 4.1, lz = 2.7;      // inner dimensions, m
  double rt60Axial = 0.50, rt60Tangential = 0.42, rt60Oblique = 0.36;  // modal decay times, s
  double rt60Tail = 0.40;                   // reverberation time of the diffuse tail, s
  double wallReflection = 0.75;             // pressure reflection factor of walls, floor and ceiling
  double modalTopHz = 700;                  // modes are summed up to here
  double crossoverHz = 250;                 // modal sum below, image sources and tail above
  double speakerHighPassHz = 35;            // the loudspeaker's own roll-off (second order, Q 0.707)
  std::vector<Voicing> voicing{{2500, 3.0, 0.9}, {11000, -3.0, 0.8}};
  double noiseFloorDb = -90;                // measurement noise, RMS re the direct sound's peak
  Point3 source{0.7, 1.1, 1.0};
  std::uint64_t seed = 0x5ea75ull;          // of the tails; each seat adds its index
};

// The room most tests and the benchmark use, and a second, livelier one.
RoomModel standardRoom();
RoomModel liveRoom();

struct Seat {
  std::string name;
  Point3 at;
  double offsetCm = 0;  // distance from the main seat
};

// The main seat and neighbours 10, 20, 30, 30 and 50 cm from it in different directions.
std::vector<Seat> seatsAround(Point3 main);
// count seats radiusM from the main seat at ear height, evenly round it from the room's length
// (+x) on: a listener leaning or moving over in any direction. The 50 cm seat of seatsAround lies
// toward the room's centre, near the plane where the first length mode has its node; this ring
// shows how a seat fares on average at that distance.
std::vector<Seat> seatsOnRing(Point3 main, double radiusM, int count);
Point3 mainSeat(const RoomModel& room);

// The impulse response at a seat: n samples at fs (normally 48 kHz), the direct sound's peak near
// 1.0 once the loudspeaker's roll-off has shaped it. index makes the uncorrelated part of the
// tail's noise and the measurement noise the seat's own.
std::vector<double> seatResponse(const RoomModel& room, const Point3& listener, int index, int fs, int n);

}  // namespace autoeq
