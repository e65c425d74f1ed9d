// The continuous joint least-squares fit: every bell's centre, gain and Q free at once.
#include <ameq.h>

#include <algorithm>
#include <cmath>

#include "fit/fit.h"
#include "fit/free_section.h"

namespace autoeq {

namespace {

constexpr double kPenalty = 1e3;  // weight of a point's excess over the boost limit, per dB
// Failed steps raise the damping by 2, 4, 8 and then 16 at most each: doubling without end took a
// run of a dozen failures in a rough stretch to the damping's end and stopped fits far from their
// minimum.
constexpr double kLargestDampingRise = 16;

// The written Q that grid Q q0 has at a gain (the design's factor of the nearest gain index).
double writtenAt(double gainDb, double q0) {
  const int gainIdx = std::clamp(kGainIdxFlat + static_cast<int>(std::lround(2 * gainDb)), 0, kGainIdxMax);
  return ameq_effective_bell_q(gainIdx, q0) / std::pow(10.0, std::fabs(gainDb) / 40);
}

double levelOf(const FreeSection& c, double phi) {
  const double num = c.sb - phi * (c.pb + c.qb * (1 - phi));
  const double den = c.sa - phi * (c.pa + c.qa * (1 - phi));
  return 10 * std::log10(num / den);
}

void levels(const FreeBell& b, int fs, const FitPoints& p, std::size_t from, std::size_t to, double* out) {
  const FreeSection c = freeSection(b, fs);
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

double freeBellLevelDb(const FreeBell& b, int fs, double phi) { return levelOf(freeSection(b, fs), phi); }

FreeBell toFree(const Bell& b) {
  return FreeBell{static_cast<double>(b.freqHz), gridGainDb(b.gainIdx), toPeaking(b, 48000).q};
}

namespace {

// The joint fit by Levenberg-Marquardt: the parameters (log centre, gain, log Q per bell) within
// their box, the summed level (with the fixed level, if any) on the points and the cost: the
// weighted squared deviation over the fit's points plus the penalty on every point from 10 Hz to
// fs/2 where the sum boosts above the limit. The summed level of the bells at a point is taken as
// one level of the product of their power ratios; the derivatives are the sections' own.
class JointFit {
 public:
  JointFit(const FitPoints& p, const FitLimits& lim, const std::vector<FreeBell>& start,
           const std::vector<double>* fixedLevel)
      : p_(p), lim_(lim), fixed_(fixedLevel), nb_(start.size()), np_(3 * start.size()), n_(p.freq.size()),
        box_{std::log(lim.centreLo), std::log(lim.centreHi), -15.0, std::min(15.0, lim.maxBoostDb), lim.maxQ,
             std::log(lim.wideFromHz), lim.wideMaxQ, lim.boostMaxQ},
        sqrtPenalty_(std::sqrt(kPenalty)), x_(np_, 0.0), oneMinusPhi_(n_) {
    for (std::size_t k = 0; k < n_; ++k) oneMinusPhi_[k] = 1 - p.phi[k];
    for (std::size_t b = 0; b < nb_; ++b) {
      x_[3 * b] = std::log(start[b].fHz);
      x_[3 * b + 1] = start[b].gainDb;
      x_[3 * b + 2] = std::log(start[b].q);
      box_.project(&x_[3 * b]);
    }
    c0_ = cost(x_, sum_);
  }

  std::vector<FreeBell> run(int maxIterations) {
    std::vector<double> jac(np_ * n_, 0.0), a, g;
    for (int it = 0; it < maxIterations && small_ < 3 && lambda_ < 1e12; ++it) {
      jacobian(jac);
      normalEquations(jac, a, g);
      dampedStep(a, g);
    }
    std::vector<FreeBell> out(nb_);
    for (std::size_t b = 0; b < nb_; ++b) out[b] = fromParams(&x_[3 * b]);
    return out;
  }

 private:
  double cost(const std::vector<double>& xv, std::vector<double>& sum) const {
    std::vector<double> ratio(n_, 1.0);
    for (std::size_t b = 0; b < nb_; ++b) {
      const FreeSection c = freeSection(fromParams(&xv[3 * b]), p_.fs);
      for (std::size_t k = 1; k < n_; ++k)
        ratio[k] *= sectionNumerator(c, p_.phi[k], oneMinusPhi_[k]) / sectionDenominator(c, p_.phi[k], oneMinusPhi_[k]);
    }
    if (fixed_)
      sum = *fixed_;
    else
      sum.assign(n_, 0.0);
    for (std::size_t k = 1; k < n_; ++k) sum[k] += nb_ ? 10 * std::log10(ratio[k]) : 0.0;
    double c = 0;
    for (std::size_t k = p_.first; k < p_.last; ++k) {
      const double e = p_.weight[k] * (p_.corr[k] - sum[k]);
      c += e * e;
    }
    for (std::size_t k = 1; k < n_; ++k)
      if (sum[k] > lim_.maxBoostDb) {
        const double e = sqrtPenalty_ * (sum[k] - lim_.maxBoostDb);
        c += e * e;
      }
    return c;
  }

  // The derivatives of the summed level by each parameter, one contiguous row per point.
  void jacobian(std::vector<double>& jac) const {
    const double toDb = 10 / std::log(10.0);
    for (std::size_t b = 0; b < nb_; ++b) {
      const FreeBell bell = fromParams(&x_[3 * b]);
      const FreeSection c = freeSection(bell, p_.fs);
      FreeSection d[3];
      freeSectionDerivatives(bell, p_.fs, d);
      for (std::size_t k = 1; k < n_; ++k) {
        const double phi = p_.phi[k], om = oneMinusPhi_[k];
        const double num = sectionNumerator(c, phi, om), den = sectionDenominator(c, phi, om);
        const double scale = toDb / (num * den);
        double* row = &jac[k * np_ + 3 * b];
        for (int t = 0; t < 3; ++t)
          row[t] = (sectionNumerator(d[t], phi, om) * den - sectionDenominator(d[t], phi, om) * num) * scale;
      }
    }
  }

  // The normal equations a x = g of the residuals w (corr - sum) and sqrt(penalty) (sum - limit)+,
  // from the residuals' derivatives by each parameter, one row per residual, summed row by row:
  // kRowsPerSweep rows per sweep of a, each entry taking their terms in the rows' order, so that
  // every entry is the same sum in the same order as one row at a time.
  static constexpr int kRowsPerSweep = 4;
  void normalEquations(const std::vector<double>& jac, std::vector<double>& a, std::vector<double>& g) const {
    std::vector<double> rows(kRowsPerSweep * np_);
    double res[kRowsPerSweep] = {};
    int held = 0;
    a.assign(np_ * np_, 0.0);
    g.assign(np_, 0.0);
    auto add = [&](std::size_t k, double scale, double r) {
      const double* at = &jac[k * np_];
      double* row = &rows[static_cast<std::size_t>(held) * np_];
      for (std::size_t i = 0; i < np_; ++i) row[i] = scale * at[i];
      res[held] = r;
      if (++held == kRowsPerSweep) {
        addFourRows(rows.data(), res, a, g);
        held = 0;
      }
    };
    for (std::size_t k = p_.first; k < p_.last; ++k) add(k, -p_.weight[k], p_.weight[k] * (p_.corr[k] - sum_[k]));
    for (std::size_t k = 1; k < n_; ++k)
      if (sum_[k] > lim_.maxBoostDb) add(k, sqrtPenalty_, sqrtPenalty_ * (sum_[k] - lim_.maxBoostDb));
    for (int r = 0; r < held; ++r) addRow(&rows[static_cast<std::size_t>(r) * np_], res[r], a, g);
    for (std::size_t i = 0; i < np_; ++i)
      for (std::size_t j = 0; j < i; ++j) a[j * np_ + i] = a[i * np_ + j];
  }

  void addRow(const double* row, double res, std::vector<double>& a, std::vector<double>& g) const {
    for (std::size_t i = 0; i < np_; ++i) {
      const double ri = row[i];
      g[i] += ri * res;
      double* ai = &a[i * np_];
      for (std::size_t j = 0; j <= i; ++j) ai[j] += ri * row[j];
    }
  }

  // Four consecutive rows (np_ apart in rows) with their residuals.
  void addFourRows(const double* rows, const double* res, std::vector<double>& a, std::vector<double>& g) const {
    const double *r1 = rows, *r2 = rows + np_, *r3 = rows + 2 * np_, *r4 = rows + 3 * np_;
    for (std::size_t i = 0; i < np_; ++i) {
      const double r1i = r1[i], r2i = r2[i], r3i = r3[i], r4i = r4[i];
      g[i] = g[i] + r1i * res[0] + r2i * res[1] + r3i * res[2] + r4i * res[3];
      double* ai = &a[i * np_];
      for (std::size_t j = 0; j <= i; ++j) ai[j] = ai[j] + r1i * r1[j] + r2i * r2[j] + r3i * r3[j] + r4i * r4[j];
    }
  }

  // Whether parameter i sits at its bound with the descent pointing out of the box: such a
  // parameter is held this step, so that the others' step is not spoilt by its projection.
  bool blocked(std::size_t i, double descent) const {
    double xb[3] = {x_[i / 3 * 3], x_[i / 3 * 3 + 1], x_[i / 3 * 3 + 2]};
    const double was = xb[i % 3];
    xb[i % 3] += descent > 0 ? 1e-9 : -1e-9;
    box_.project(xb);
    return xb[i % 3] == was;
  }

  // Damped steps, the damping raised until one lowers the cost or it reaches 1e12: in a deep fit by
  // 2, 4, 8, 16, 16, ..., a step taken changing it by how well the linear model predicted the
  // cost's fall (down by up to 3 where it did well, up where it did poorly); else up by 4 and down
  // by 3.
  void dampedStep(const std::vector<double>& a, const std::vector<double>& g) {
    std::vector<bool> held(np_);
    for (std::size_t i = 0; i < np_; ++i) held[i] = deep_ && blocked(i, -g[i]);
    bool accepted = false;
    while (!accepted && lambda_ < 1e12) {
      std::vector<double> damped = a, step, neg(np_);
      for (std::size_t i = 0; i < np_; ++i) {
        damped[i * np_ + i] += lambda_ * (a[i * np_ + i] + 1e-9);
        neg[i] = -g[i];
      }
      for (std::size_t i = 0; i < np_; ++i) {
        if (!held[i]) continue;
        for (std::size_t j = 0; j < np_; ++j) damped[i * np_ + j] = damped[j * np_ + i] = 0;
        damped[i * np_ + i] = 1;
        neg[i] = 0;
      }
      if (!solve(damped, neg, np_, step)) {
        lambda_ *= 10;
        continue;
      }
      std::vector<double> xn = x_;
      for (std::size_t i = 0; i < np_; ++i) xn[i] += step[i];
      for (std::size_t b = 0; b < nb_; ++b) box_.project(&xn[3 * b]);
      std::vector<double> sn;
      const double c1 = cost(xn, sn);
      if (c1 < c0_) {
        double predicted = 0;
        for (std::size_t i = 0; i < np_; ++i)
          predicted += step[i] * (neg[i] + lambda_ * (a[i * np_ + i] + 1e-9) * step[i]);
        const double rho = predicted > 0 ? (c0_ - c1) / predicted : 0;
        small_ = c0_ - c1 < 1e-7 * c0_ ? small_ + 1 : 0;
        x_ = xn;
        sum_.swap(sn);
        c0_ = c1;
        const double r = 2 * rho - 1;
        lambda_ = std::max(deep_ ? lambda_ * std::max(1.0 / 3, 1 - r * r * r) : lambda_ / 3, 1e-9);
        nu_ = 2;
        accepted = true;
      } else if (deep_) {
        lambda_ *= nu_;
        nu_ = std::min(2 * nu_, kLargestDampingRise);
      } else {
        lambda_ *= 4;
      }
    }
  }

  const FitPoints& p_;
  const FitLimits& lim_;
  const std::vector<double>* fixed_;
  const std::size_t nb_, np_, n_;
  const Box box_;
  const double sqrtPenalty_;
  std::vector<double> x_, oneMinusPhi_;
  std::vector<double> sum_;
  double c0_ = 0, lambda_ = 1e-3;
  int small_ = 0;  // steps in a row that lowered the cost by less than 1e-7 of it
  double nu_ = 2;  // the damping's factor after a step that does not lower the cost
  // Whether the fit searches deep: the whole band at fine resolution (where the limits ask for a
  // grown start too) holds parameters at their limits and follows the predicted fall; a room's fit
  // keeps the plain damping (down by 3, up by 4), which stays near the greedy bells' basin, so
  // that two exports of one measurement keep the same bells.
  const bool deep_ = lim_.growStart;
};

}  // namespace

std::vector<FreeBell> jointLeastSquares(const FitPoints& p, const FitLimits& lim, std::vector<FreeBell> start,
                                        int maxIterations, const std::vector<double>* fixedLevel) {
  if (start.empty()) return start;
  return JointFit(p, lim, start, fixedLevel).run(maxIterations);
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
