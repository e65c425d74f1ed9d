#include "room/seats.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "biquad_section.h"
#include "room_synthesis.h"

namespace autoeq {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSoundSpeed = 343.0;   // m/s
constexpr double kOnsetMs = 2.0;        // emission, after the first sample
constexpr double kTailDelayMs = 8.0;    // the diffuse tail's onset after the direct sound
constexpr double kTailFadeMs = 10.0;
constexpr int kSincHalf = 16;           // fractional delay of the direct sound: a Hann-windowed sinc
constexpr double kSpreadPerOrderMs = 0.25;  // an image's pulse lengthens with each reflection (treble loss)
constexpr double kReferenceDistance = 2.5;  // the direct sound is 1.0 at this distance
// A loudspeaker radiates forward above its modal range: the power it sends into the room, and so
// the reverberant tail, lies this far below that of a point source of the same on-axis level.
constexpr double kDirectivityDb = 6.0;
constexpr double kOffAxisDb = 3.0;  // the early reflections' paths leave it 30 - 90 degrees off axis

// A seat's noise: splitmix64, so a seat gives the same samples everywhere.
struct Noise : SplitMix64 {
  double gaussian() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * kPi * uniform()); }
};

double distance(const Point3& a, const Point3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double volume(const RoomModel& r) { return r.lx * r.ly * r.lz; }
double surface(const RoomModel& r) { return 2 * (r.lx * r.ly + r.lx * r.lz + r.ly * r.lz); }

// Sabine absorption area from the tail's reverberation time, and the mean absorption it implies.
double absorption(const RoomModel& r) { return 0.161 * volume(r) / r.rt60Tail; }
double meanAlpha(const RoomModel& r) { return std::min(0.95, absorption(r) / surface(r)); }

// A standard peaking section (RBJ), applied in place.
void peaking(std::vector<double>& x, const Voicing& v, int fs) {
  const double a = std::pow(10.0, v.gainDb / 40), w = 2 * kPi * v.fcHz / fs, alpha = std::sin(w) / (2 * v.q);
  const double c = std::cos(w), a0 = 1 + alpha / a;
  const double b0 = (1 + alpha * a) / a0, b1 = -2 * c / a0, b2 = (1 - alpha * a) / a0, a2 = (1 - alpha / a) / a0;
  runSection(x, b0, b1, b2, b1, a2);  // a1 equals b1
}

void addSinc(std::vector<double>& x, double at, double gain) {
  const long centre = std::lround(at);
  for (long i = centre - kSincHalf; i <= centre + kSincHalf; ++i) {
    if (i < 0 || i >= static_cast<long>(x.size())) continue;
    const double t = static_cast<double>(i) - at;
    const double sinc = std::fabs(t) < 1e-12 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    const double win = std::fabs(t) >= kSincHalf + 1 ? 0.0 : 0.5 + 0.5 * std::cos(kPi * t / (kSincHalf + 1));
    x[static_cast<std::size_t>(i)] += gain * sinc * win;
  }
}

// The modal sum from emission at sample `onset`: each mode a damped resonance
// (c^2 / (V Lambda)) psi(source) psi(listener) e^(-delta t) sin(w t) / w, sampled (times 1/fs).
void addModes(std::vector<double>& x, const RoomModel& r, const Point3& l, double onset, int fs) {
  const double dt = 1.0 / fs, v = volume(r);
  const int nxMax = static_cast<int>(2 * r.modalTopHz * r.lx / kSoundSpeed) + 1;
  const int nyMax = static_cast<int>(2 * r.modalTopHz * r.ly / kSoundSpeed) + 1;
  const int nzMax = static_cast<int>(2 * r.modalTopHz * r.lz / kSoundSpeed) + 1;
  for (int nx = 0; nx <= nxMax; ++nx)
    for (int ny = 0; ny <= nyMax; ++ny)
      for (int nz = 0; nz <= nzMax; ++nz) {
        const int nonZero = (nx > 0) + (ny > 0) + (nz > 0);
        if (nonZero == 0) continue;
        const double kx = nx / r.lx, ky = ny / r.ly, kz = nz / r.lz;
        const double f = 0.5 * kSoundSpeed * std::sqrt(kx * kx + ky * ky + kz * kz);
        if (f > r.modalTopHz) continue;
        const double psi = std::cos(kPi * nx * r.source.x / r.lx) * std::cos(kPi * ny * r.source.y / r.ly) *
                           std::cos(kPi * nz * r.source.z / r.lz) * std::cos(kPi * nx * l.x / r.lx) *
                           std::cos(kPi * ny * l.y / r.ly) * std::cos(kPi * nz * l.z / r.lz);
        const double lambda = std::pow(0.5, nonZero);
        const double rt = nonZero == 1 ? r.rt60Axial : nonZero == 2 ? r.rt60Tangential : r.rt60Oblique;
        const double delta = 3 * std::log(10.0) / rt, w = 2 * kPi * f;
        const double wd = std::sqrt(std::max(1e-6, w * w - delta * delta));
        const double amp = dt * kSoundSpeed * kSoundSpeed / (v * lambda) * psi / wd;
        const std::complex<double> step = std::exp(std::complex<double>(-delta * dt, wd * dt));
        std::complex<double> z = 1.0;
        const auto first = static_cast<std::size_t>(std::ceil(onset));
        for (std::size_t i = first; i < x.size(); ++i) {
          x[i] += amp * z.imag();
          z *= step;
        }
      }
}

// Image sources up to second order: each reflection multiplies the pressure by the walls' factor
// and lengthens the pulse; the direct sound itself is an exact fractional delay.
void addImages(std::vector<double>& x, const RoomModel& r, const Point3& l, double onset, int fs) {
  const double beta = std::sqrt(1 - meanAlpha(r));
  const double perSecond = fs;
  for (int px = 0; px < 2; ++px)
    for (int qx = -1; qx <= 1; ++qx)
      for (int py = 0; py < 2; ++py)
        for (int qy = -1; qy <= 1; ++qy)
          for (int pz = 0; pz < 2; ++pz)
            for (int qz = -1; qz <= 1; ++qz) {
              const int order = std::abs(2 * qx - px) + std::abs(2 * qy - py) + std::abs(2 * qz - pz);
              if (order > 2) continue;
              const Point3 img{2 * qx * r.lx + (1 - 2 * px) * r.source.x, 2 * qy * r.ly + (1 - 2 * py) * r.source.y,
                               2 * qz * r.lz + (1 - 2 * pz) * r.source.z};
              const double d = distance(img, l);
              const double at = onset + d / kSoundSpeed * perSecond;
              // Reflections leave the loudspeaker off its axis, where it radiates less.
              const double offAxis = order == 0 ? 1.0 : std::pow(10.0, -kOffAxisDb / 20);
              const double gain = offAxis * std::pow(beta, order) / (4 * kPi * d);
              if (order == 0)
                addSinc(x, at, gain);
              else
                addHannPulse(x, std::lround(at), gain, std::max(1L, std::lround(order * kSpreadPerOrderMs * fs / 1000)));
            }
}

// Stationary noise of len samples whose correlation with the main seat's (common) noise is that
// of a diffuse field at distance d, sin(kd)/(kd) per frequency: at 10 cm the tails of two seats
// still move together below a few hundred hertz, at 50 cm hardly at all above 300 Hz.
std::vector<double> diffuseNoise(std::size_t len, double d, int fs, std::uint64_t commonSeed, std::uint64_t ownSeed) {
  Noise common{{commonSeed}}, own{{ownSeed}};
  std::vector<double> c(len), o(len);
  for (std::size_t i = 0; i < len; ++i) {
    c[i] = common.gaussian();
    o[i] = own.gaussian();
  }
  if (!(d > 0) || len < 2) return c;
  const auto nfft = NextNumPowerOfTwo(static_cast<std::int32_t>(len));
  std::vector<double> sc(2 * static_cast<std::size_t>(nfft)), so(sc.size()), work(sc.size()),
      out(static_cast<std::size_t>(nfft));
  rFFT(c.data(), static_cast<std::int32_t>(len), sc.data(), nfft, AMEQ_HALF_SPECTRUM);
  rFFT(o.data(), static_cast<std::int32_t>(len), so.data(), nfft, AMEQ_HALF_SPECTRUM);
  for (std::int32_t k = 0; k <= nfft / 2; ++k) {
    const double kd = 2 * kPi * k * fs / nfft * d / kSoundSpeed;
    const double rho = kd < 1e-9 ? 1.0 : std::sin(kd) / kd, rest = std::sqrt(std::max(0.0, 1 - rho * rho));
    for (int part = 0; part < 2; ++part) {
      const auto at = static_cast<std::size_t>(2 * k + part);
      sc[at] = rho * sc[at] + rest * so[at];
    }
  }
  rIFFT(sc.data(), work.data(), out.data(), nfft);
  out.resize(len);
  return out;
}

// The diffuse tail: noise (diffuseNoise) under the tail's decay, faded in, with the reverberant
// energy Sabine's room constant gives (1 / (pi R) re a unit point source), less the loudspeaker's
// directivity.
void addTail(std::vector<double>& x, const RoomModel& r, const Point3& l, double directAt, int index, int fs) {
  const double alpha = meanAlpha(r), roomConstant = absorption(r) / (1 - alpha);
  const double energy = std::pow(10.0, -kDirectivityDb / 10) / (kPi * roomConstant);
  const auto start = static_cast<std::size_t>(std::lround(directAt + kTailDelayMs * fs / 1000));
  if (start >= x.size()) return;
  const double tau = r.rt60Tail * fs / std::log(1000.0), fade = kTailFadeMs * fs / 1000;
  std::vector<double> tail = diffuseNoise(x.size() - start, distance(l, mainSeat(r)), fs, r.seed,
                                          r.seed + 0x100 + static_cast<std::uint64_t>(index));
  double sum = 0;
  for (std::size_t j = 0; j < tail.size(); ++j) {
    const double t = static_cast<double>(j);
    const double ramp = t < fade ? 0.5 - 0.5 * std::cos(kPi * t / fade) : 1.0;
    tail[j] *= std::exp(-t / tau) * ramp;
    sum += tail[j] * tail[j];
  }
  const double scale = sum > 0 ? std::sqrt(energy / sum) : 0.0;
  for (std::size_t j = 0; j < tail.size(); ++j) x[start + j] += scale * tail[j];
}

}  // namespace

RoomModel standardRoom() {
  RoomModel r;
  r.name = "living room 5.3 x 4.1 x 2.7 m";
  return r;
}

RoomModel liveRoom() {
  RoomModel r;
  r.name = "live room 6.2 x 3.7 x 2.5 m";
  r.lx = 6.2;
  r.ly = 3.7;
  r.lz = 2.5;
  r.rt60Axial = 0.70;
  r.rt60Tangential = 0.58;
  r.rt60Oblique = 0.50;
  r.rt60Tail = 0.55;
  r.source = {0.9, 0.8, 1.05};
  r.voicing = {{900, -2.5, 0.8}, {5000, 2.5, 1.1}, {14000, -2.0, 1.0}};
  r.seed = 0x11feull;
  return r;
}

Point3 mainSeat(const RoomModel& room) { return {0.62 * room.lx, 0.55 * room.ly, 1.15}; }

std::vector<Seat> seatsAround(Point3 main) {
  std::vector<Seat> s{{"main seat", main, 0}};
  const Point3 moves[] = {{0.10, 0, 0}, {0, -0.20, 0}, {-0.21, 0.21, 0}, {0, 0.30, -0.05}, {-0.50, 0, 0}};
  for (const Point3& m : moves) {
    const double cm = std::round(100 * std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z));
    s.push_back({std::to_string(static_cast<int>(cm)) + " cm away", {main.x + m.x, main.y + m.y, main.z + m.z}, cm});
  }
  return s;
}

std::vector<Seat> seatsOnRing(Point3 main, double radiusM, int count) {
  std::vector<Seat> s;
  for (int i = 0; i < count; ++i) {
    const int degrees = 360 * i / std::max(1, count);
    const double a = 2 * kPi * i / std::max(1, count);
    s.push_back({std::to_string(static_cast<int>(std::lround(100 * radiusM))) + " cm, " + std::to_string(degrees) + " deg",
                 {main.x + radiusM * std::cos(a), main.y + radiusM * std::sin(a), main.z},
                 std::round(100 * radiusM)});
  }
  return s;
}

std::vector<double> seatResponse(const RoomModel& room, const Point3& listener, int index, int fs, int n) {
  const std::size_t len = static_cast<std::size_t>(std::max(0, n));
  const double onset = kOnsetMs * fs / 1000;
  const double directAt = onset + distance(room.source, listener) / kSoundSpeed * fs;
  std::vector<double> modal(len, 0.0), upper(len, 0.0);
  addModes(modal, room, listener, directAt, fs);
  addImages(upper, room, listener, onset, fs);
  addTail(upper, room, listener, directAt, index, fs);
  Noise noise{{room.seed + static_cast<std::uint64_t>(index)}};
  for (int i = 0; i < 2; ++i) {
    butterworth(modal, room.crossoverHz, fs, false);
    butterworth(upper, room.crossoverHz, fs, true);
  }
  std::vector<double> x(len);
  const double scale = 4 * kPi * kReferenceDistance;
  for (std::size_t i = 0; i < len; ++i) x[i] = scale * (modal[i] + upper[i]);
  butterworth(x, room.speakerHighPassHz, fs, true);
  for (const Voicing& v : room.voicing) peaking(x, v, fs);
  const double floor = std::pow(10.0, room.noiseFloorDb / 20);
  for (double& v : x) v += floor * noise.gaussian();
  return x;
}

}  // namespace autoeq
