// The continuous joint least-squares fit: every bell's centre, gain and Q free at once.
#include <ameq.h>

#include <algorithm>
#include <cmath>

#include "fit/fit.h"

namespace autoeq {

namespace {

constexpr double kPenalty = 1e3;  // weight of a point's excess over the boost limit, per dB

// The written Q that grid Q q0 has at a gain (the design's factor of the nearest gain index).
double writtenAt(double gainDb, double q0) {
  const int gainIdx = std::clamp(kGainIdxFlat + static_cast<int>(std::lround(2 * gainDb)), 0, kGainIdxMax);
  return ameq_effective_bell_q(gainIdx, q0) / std::pow(10.0, std::fabs(gainDb) / 40);
}

struct Section {
  double sb, pb, qb, sa, pa, qa;  // the per-section sums of the level formula
};

Section design(const FreeBell& b, int fs) {
  // The published design rate, taken at the nearest whole hertz (it matters at 60 Hz and below).
  const double w = fs == AMEQ_BELL_NATIVE_RATE
                       ? b.fHz * (kPi / 48000)
                       : kPi * b.fHz / ameq_bell_design_rate(static_cast<std::int32_t>(std::lround(b.fHz)));
  const double k = std::tan(w), s = 1 + k * k;
  const double g = std::fabs(b.gainDb);
  const double v = std::pow(10.0, g / 20), qe = b.q * std::pow(10.0, g / 40), a = k / qe;
  double a1, a2, b0, b2;
  if (b.gainDb >= 0) {
    const double d = s + a;
    a1 = 2 * (s - 2) / d;
    a2 = (s - a) / d;
    b0 = (s + v * a) / d;
    b2 = (s - v * a) / d;
  } else {
    const double d = s + v * a;
    a1 = 2 * (s - 2) / d;
    a2 = (s - v * a) / d;
    b0 = (s + a) / d;
    b2 = (s - a) / d;
  }
  const double b1 = a1;
  Section c;
  c.sb = 0.25 * (b0 + b1 + b2) * (b0 + b1 + b2);
  c.pb = b1 * (b0 + b2);
  c.qb = 4 * b0 * b2;
  c.sa = 0.25 * (1 + a1 + a2) * (1 + a1 + a2);
  c.pa = a1 * (1 + a2);
  c.qa = 4 * a2;
  return c;
}

double levelOf(const Section& c, double phi) {
  const double num = c.sb - phi * (c.pb + c.qb * (1 - phi));
  const double den = c.sa - phi * (c.pa + c.qa * (1 - phi));
  return 10 * std::log10(num / den);
}

void levels(const FreeBell& b, int fs, const FitPoints& p, std::size_t from, std::size_t to, double* out) {
  const Section c = design(b, fs);
  for (std::size_t k = from; k < to; ++k) out[k] = levelOf(c, p.phi[k]);
}

// The parameters of the fit: log centre, gain, log written Q per bell.
struct Box {
  double lnFLo, lnFHi, gLo, gHi, maxQ;
  double lnWideFrom = HUGE_VAL, wideMaxQ = HUGE_VAL;  // above a room's transition, a lower Q limit
  double boostMaxQ = HUGE_VAL;                        // and a room's boosts, one of their own
  void project(double* x) const {
    x[0] = std::clamp(x[0], lnFLo, lnFHi);
    x[1] = std::clamp(x[1], gLo, gHi);
    double limit = x[0] > lnWideFrom ? std::min(maxQ, wideMaxQ) : maxQ;
    if (x[1] > 0) limit = std::min(limit, boostMaxQ);
    const double qLo = std::log(std::min(writtenAt(x[1], 0.4), limit));
    const double qHi = std::log(std::min(writtenAt(x[1], 128), limit));
    x[2] = std::clamp(x[2], qLo, qHi);
  }
};

FreeBell fromParams(const double* x) { return FreeBell{std::exp(x[0]), x[1], std::exp(x[2])}; }

// Solves a x = b for a symmetric positive definite a (n x n, row-major) by Cholesky; false if a is
// not positive definite.
bool solve(std::vector<double> a, std::vector<double> b, std::size_t n, std::vector<double>& x) {
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / d;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    double s = b[i];
    for (std::size_t k = 0; k < i; ++k) s -= a[i * n + k] * b[k];
    b[i] = s / a[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
    b[i] = s / a[i * n + i];
  }
  x = b;
  return true;
}

}  // namespace

double freeBellLevelDb(const FreeBell& b, int fs, double phi) { return levelOf(design(b, fs), phi); }

FreeBell toFree(const Bell& b) {
  return FreeBell{static_cast<double>(b.freqHz), gridGainDb(b.gainIdx), toPeaking(b, 48000).q};
}

std::vector<FreeBell> jointLeastSquares(const FitPoints& p, const FitLimits& lim, std::vector<FreeBell> start,
                                        int maxIterations, const std::vector<double>* fixedLevel) {
  const std::size_t nb = start.size();
  if (nb == 0) return start;
  const std::size_t np = 3 * nb;
  const std::size_t n = p.freq.size(), lo = p.first, hi = p.last;
  const Box box{std::log(lim.centreLo), std::log(lim.centreHi), -15.0, std::min(15.0, lim.maxBoostDb), lim.maxQ,
                std::log(lim.wideFromHz), lim.wideMaxQ, lim.boostMaxQ};
  std::vector<double> x(np, 0.0);
  for (std::size_t b = 0; b < nb; ++b) {
    x[3 * b] = std::log(start[b].fHz);
    x[3 * b + 1] = start[b].gainDb;
    x[3 * b + 2] = std::log(start[b].q);
    box.project(&x[3 * b]);
  }
  const double sqrtPenalty = std::sqrt(kPenalty);

  // Levels per bell on the points; the penalty is held on every point from 10 Hz to fs/2.
  std::vector<std::vector<double>> lev(nb, std::vector<double>(n, 0.0));
  auto cost = [&](const std::vector<double>& xv, std::vector<std::vector<double>>& lv, std::vector<double>& sum) {
    if (fixedLevel)
      sum = *fixedLevel;
    else
      sum.assign(n, 0.0);
    for (std::size_t b = 0; b < nb; ++b) {
      levels(fromParams(&xv[3 * b]), p.fs, p, 1, n, lv[b].data());
      for (std::size_t k = 1; k < n; ++k) sum[k] += lv[b][k];
    }
    double c = 0;
    for (std::size_t k = lo; k < hi; ++k) {
      const double e = p.weight[k] * (p.corr[k] - sum[k]);
      c += e * e;
    }
    for (std::size_t k = 1; k < n; ++k)
      if (sum[k] > lim.maxBoostDb) {
        const double e = sqrtPenalty * (sum[k] - lim.maxBoostDb);
        c += e * e;
      }
    return c;
  };
  std::vector<double> sum;
  double c0 = cost(x, lev, sum);
  double lambda = 1e-3;
  std::vector<double> jac(np * n, 0.0), one(n);
  for (int it = 0, small = 0; it < maxIterations && small < 3 && lambda < 1e12; ++it) {
    // Jacobian of the summed level by forward differences, bell by bell.
    std::fill(jac.begin(), jac.end(), 0.0);
    const double steps[3] = {1e-6, 1e-5, 1e-6};
    for (std::size_t b = 0; b < nb; ++b)
      for (std::size_t j = 0; j < 3; ++j) {
        double xb[3] = {x[3 * b], x[3 * b + 1], x[3 * b + 2]};
        xb[j] += steps[j];
        levels(fromParams(xb), p.fs, p, 1, n, one.data());
        double* col = &jac[(3 * b + j) * n];
        for (std::size_t k = 1; k < n; ++k) col[k] = (one[k] - lev[b][k]) / steps[j];
      }
    // Normal equations of the residuals w (corr - sum) and sqrt(penalty) (sum - limit)+, from
    // the residuals' derivatives by each parameter, one contiguous row per parameter.
    std::vector<std::size_t> rows;
    std::vector<double> res;
    for (std::size_t k = lo; k < hi; ++k) {
      rows.push_back(k);
      res.push_back(p.weight[k] * (p.corr[k] - sum[k]));
    }
    const std::size_t fitted = rows.size();
    for (std::size_t k = 1; k < n; ++k)
      if (sum[k] > lim.maxBoostDb) {
        rows.push_back(k);
        res.push_back(sqrtPenalty * (sum[k] - lim.maxBoostDb));
      }
    const std::size_t nr = rows.size();
    std::vector<double> deriv(np * nr);
    for (std::size_t i = 0; i < np; ++i) {
      double* d = &deriv[i * nr];
      for (std::size_t r = 0; r < nr; ++r) {
        const std::size_t k = rows[r];
        const double scale = r < fitted ? -p.weight[k] : sqrtPenalty;
        d[r] = scale * jac[i * n + k];
      }
    }
    std::vector<double> a(np * np, 0.0), g(np, 0.0);
    for (std::size_t i = 0; i < np; ++i) {
      const double* di = &deriv[i * nr];
      double gi = 0;
      for (std::size_t r = 0; r < nr; ++r) gi += di[r] * res[r];
      g[i] = gi;
      for (std::size_t j = 0; j <= i; ++j) {
        const double* dj = &deriv[j * nr];
        double s = 0;
        for (std::size_t r = 0; r < nr; ++r) s += di[r] * dj[r];
        a[i * np + j] = a[j * np + i] = s;
      }
    }

    bool accepted = false;
    while (!accepted && lambda < 1e12) {
      std::vector<double> damped = a, step, neg(np);
      for (std::size_t i = 0; i < np; ++i) {
        damped[i * np + i] += lambda * (a[i * np + i] + 1e-9);
        neg[i] = -g[i];
      }
      if (!solve(damped, neg, np, step)) {
        lambda *= 10;
        continue;
      }
      std::vector<double> xn = x;
      for (std::size_t i = 0; i < np; ++i) xn[i] += step[i];
      for (std::size_t b = 0; b < nb; ++b) box.project(&xn[3 * b]);
      std::vector<std::vector<double>> ln = lev;
      std::vector<double> sn;
      const double c1 = cost(xn, ln, sn);
      if (c1 < c0) {
        small = c0 - c1 < 1e-7 * c0 ? small + 1 : 0;
        x = xn;
        lev.swap(ln);
        sum.swap(sn);
        c0 = c1;
        lambda = std::max(lambda / 3, 1e-9);
        accepted = true;
      } else {
        lambda *= 4;
      }
    }
  }
  std::vector<FreeBell> out(nb);
  for (std::size_t b = 0; b < nb; ++b) out[b] = fromParams(&x[3 * b]);
  return out;
}

std::vector<double> freeLevelsOnPoints(const FitPoints& p, const std::vector<FreeBell>& bells) {
  std::vector<double> sum(p.freq.size(), 0.0), one(p.freq.size());
  for (const FreeBell& b : bells) {
    levels(b, p.fs, p, 1, p.freq.size(), one.data());
    for (std::size_t k = 1; k < sum.size(); ++k) sum[k] += one[k];
  }
  return sum;
}

double freeFitRms(const FitPoints& p, const std::vector<FreeBell>& bells) {
  std::vector<double> sum(p.freq.size(), 0.0), one(p.freq.size());
  for (const FreeBell& b : bells) {
    levels(b, p.fs, p, 1, p.freq.size(), one.data());
    for (std::size_t k = 1; k < sum.size(); ++k) sum[k] += one[k];
  }
  return fitRms(p, sum);
}

double freeSummedBoostDb(const std::vector<FreeBell>& bells, int fs) {
  double best = 0;
  for (int j = 0;; ++j) {
    const double f = std::pow(2.0, static_cast<double>(j) / 1536);
    if (f >= 0.5 * fs) break;
    const double s = std::sin(kPi * f / fs);
    double sum = 0;
    for (const FreeBell& b : bells) sum += freeBellLevelDb(b, fs, s * s);
    best = std::max(best, sum);
  }
  return best;
}

}  // namespace autoeq
