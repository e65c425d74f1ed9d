#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "ameq.h"
#include "plot/plot.h"

namespace {

constexpr int32_t kSentinel = -123456789;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

struct Vertex {
  int32_t x, y;
  bool operator==(const Vertex& o) const { return x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& os, const Vertex& v) { return os << "(" << v.x << ", " << v.y << ")"; }

// Output arrays of `capacity` entries filled with a sentinel; `take(count)` checks that nothing at or
// beyond `count` was written and returns the vertices.
struct Out {
  explicit Out(std::size_t capacity) : x(capacity, kSentinel), y(capacity, kSentinel) {}
  std::vector<Vertex> take(int32_t count) const {
    EXPECT_GE(count, 0);
    EXPECT_LE(static_cast<std::size_t>(count), x.size());
    for (std::size_t i = static_cast<std::size_t>(std::max(count, 0)); i < x.size(); ++i) {
      EXPECT_EQ(x[i], kSentinel) << "outX written at " << i;
      EXPECT_EQ(y[i], kSentinel) << "outY written at " << i;
    }
    std::vector<Vertex> v;
    for (int32_t i = 0; i < count && static_cast<std::size_t>(i) < x.size(); ++i) v.push_back({x[i], y[i]});
    return v;
  }
  bool untouched() const {
    return std::all_of(x.begin(), x.end(), [](int32_t v) { return v == kSentinel; }) &&
           std::all_of(y.begin(), y.end(), [](int32_t v) { return v == kSentinel; });
  }
  std::vector<int32_t> x, y;
};

// The scaled-y plot with xScale 1, no shift and yScale -1 maps an integer-valued point (x, y) to the
// pixel (x, y) exactly, which makes it a window onto the reduction itself.
int32_t plotPixels(const std::vector<double>& x, const std::vector<double>& y, Out& out,
                   int32_t width = 1 << 20) {
  return ComputePlotXY(0, 0, x.data(), 1.0, 0.0, 0.0, width, y.data(), static_cast<int32_t>(x.size()),
                       -1.0, kNan, kNan, out.x.data(), out.y.data());
}

// ---- pixel-column reduction -----------------------------------------------------------------------

TEST(PlotReduction, ColumnsBecomeOneVertexOrAPair) {
  struct Case {
    const char* what;
    std::vector<double> x, y;
    std::vector<Vertex> expected;
  } cases[] = {
      {"two points in a column, then the next", {5, 5, 6}, {10, 20, 15}, {{5, 10}, {5, 20}, {6, 15}}},
      {"all in one column", {3, 3, 3, 3}, {7, 2, 9, 5}, {{3, 2}, {3, 9}}},
      {"one point per column", {0, 1, 2, 3, 4}, {4, 3, 9, 1, 0}, {{0, 4}, {1, 3}, {2, 9}, {3, 1}, {4, 0}}},
      {"a step back folds into the pending column", {5, 4, 6}, {10, 3, 8}, {{5, 3}, {5, 10}, {6, 8}}},
      {"the pair widens both ways", {2, 2, 2, 2, 3}, {5, 6, 1, 9, 4}, {{2, 1}, {2, 9}, {3, 4}}},
      {"a pair last: no pending vertex after it", {1, 2, 2}, {5, 6, 3}, {{1, 5}, {2, 3}, {2, 6}}},
      {"columns that skip", {0, 7, 7, 30}, {1, 2, 2, 3}, {{0, 1}, {7, 2}, {7, 2}, {30, 3}}},
      {"two points, same column", {4, 4}, {8, 8}, {{4, 8}, {4, 8}}},
      {"two points, two columns", {4, 5}, {8, 1}, {{4, 8}, {5, 1}}},
  };
  for (const Case& c : cases) {
    Out out(c.x.size() + 2);
    const int32_t count = plotPixels(c.x, c.y, out);
    EXPECT_EQ(out.take(count), c.expected) << c.what;
  }
}

// Per pixel column, the reduced vertices have the same smallest and largest row as the points; each
// column gives one vertex or a pair, in column order; no more vertices than points.
void expectSamePicture(const std::vector<Vertex>& points, const std::vector<Vertex>& vertices) {
  std::map<int32_t, std::pair<int32_t, int32_t>> want, got;
  std::map<int32_t, int> perColumn;
  auto add = [](std::map<int32_t, std::pair<int32_t, int32_t>>& m, const Vertex& v) {
    auto it = m.find(v.x);
    if (it == m.end()) {
      m[v.x] = {v.y, v.y};
    } else {
      it->second.first = std::min(it->second.first, v.y);
      it->second.second = std::max(it->second.second, v.y);
    }
  };
  for (const Vertex& p : points) add(want, p);
  for (const Vertex& v : vertices) {
    add(got, v);
    ++perColumn[v.x];
  }
  EXPECT_EQ(got, want);
  EXPECT_LE(vertices.size(), points.size());
  for (std::size_t i = 1; i < vertices.size(); ++i) EXPECT_LE(vertices[i - 1].x, vertices[i].x) << i;
  for (const auto& [column, count] : perColumn) EXPECT_LE(count, 2) << "column " << column;
}

TEST(PlotReduction, DrawsTheSamePictureAsThePoints) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 300);
    const int density = 1 + static_cast<int>(rng() % 8);  // larger: more points per column
    std::vector<double> x(n), y(n);
    std::vector<Vertex> points(n);
    int32_t column = static_cast<int32_t>(rng() % 20);
    for (int i = 0; i < n; ++i) {
      if (rng() % density == 0) column += 1 + static_cast<int32_t>(rng() % 3);
      const int32_t row = static_cast<int32_t>(rng() % 200);
      x[i] = column;
      y[i] = row;
      points[i] = {column, row};
    }
    Out out(n);
    const int32_t count = plotPixels(x, y, out);
    SCOPED_TRACE(trial);
    expectSamePicture(points, out.take(count));
  }
}

// ---- mapping and rounding -------------------------------------------------------------------------

TEST(PlotMapping, RoundsByAdding049999) {
  // value -> pixel; halves go down, and the band (-1.49999, 0.50001) maps to 0.
  struct Case {
    double value;
    int32_t pixel;
  } cases[] = {{3.5, 3},    {2.5, 2},  {3.49, 3},  {3.51, 4},   {0.5, 0},     {0.0, 0},
               {-0.5, 0},   {-1.4, 0}, {-1.5, -1}, {1e-300, 0}, {1000.5, 1000}, {-2.25, -1}};
  for (const Case& c : cases) {
    // the value as x and as y; the second point lies in a column of its own
    Out out(2);
    const int32_t count = plotPixels({c.value, 10000}, {c.value, 0}, out);
    const std::vector<Vertex> v = out.take(count);
    ASSERT_EQ(v.size(), 2u) << c.value;
    EXPECT_EQ(v[0], (Vertex{c.pixel, c.pixel})) << c.value;
  }
}

TEST(PlotMapping, EachRoutineMapsItsWay) {
  const int32_t wide = 1 << 20;
  struct Case {
    const char* what;
    int32_t freqPlot, altMode;
    std::vector<double> x, y;
    double xScale, xStart, xShift, yScale, height, yOffset;
    std::vector<Vertex> expected;
  } cases[] = {
      // normalised y: y = 0 on the bottom line, y = 1 on row 0
      {"normalised y", 0, 1, {100, 101, 102.25}, {0, 1, 0.375}, 2, 100, 0, kNan, 100, kNan,
       {{0, 100}, {2, 0}, {4, 62}}},
      {"normalised y, shifted x", 0, 1, {0, 1}, {0.5, 0.25}, 4, 1, 3, kNan, 10, kNan, {{8, 5}, {12, 7}}},
      // scaled y: row 0 at y = 0, rows grow as y falls
      {"scaled y", 0, 0, {0, 1, 2}, {0, -1, 2.5}, 10, 0, 0, 4, kNan, kNan, {{0, 0}, {10, 4}, {20, -9}}},
      // log axis: x = 1 (10 Hz) at column 0, xScale pixels per decade
      {"frequency, log", 256, 0, {1, 2, 3}, {5, 0, -2.5}, 100, kNan, kNan, 2, 300, 10,
       {{0, 270}, {100, 280}, {200, 285}}},
      // linear axis: 10 Hz at column 0
      {"frequency, linear", 1, 7, {10, 1010, 2010}, {0, 1, 2}, 0.01, kNan, kNan, 1, 50, -5,
       {{0, 55}, {10, 54}, {20, 53}}},
  };
  for (const Case& c : cases) {
    Out out(c.x.size());
    const int32_t count = ComputePlotXY(c.freqPlot, c.altMode, c.x.data(), c.xScale, c.xStart, c.xShift,
                                        wide, c.y.data(), static_cast<int32_t>(c.x.size()), c.yScale,
                                        c.height, c.yOffset, out.x.data(), out.y.data());
    EXPECT_EQ(out.take(count), c.expected) << c.what;
  }
}

TEST(PlotMapping, ConstantPartsAreFormedOnceAndAddedToTheProduct) {
  // Each first point lies where adding the constant part at once, or term by term, lands on either
  // side of a pixel edge: 99.40001 + (0.1 + 0.49999) is 100 but (99.40001 + 0.1) + 0.49999 is 99.
  struct Case {
    const char* what;
    int32_t freqPlot, altMode;
    double x0, y0, xScale, xShift, yScale, height, yOffset;
    Vertex first;
  } cases[] = {
      {"normalised y: column", 0, 1, 99.40001, 0, 1, 0.1, 0, 10, 0, {100, 10}},
      {"scaled y: column", 0, 0, 99.40001, 0, 1, 0.1, 1, 0, 0, {100, 0}},
      {"frequency, log: column", 1, 0, 1.0016667, 0, 300, 0, 0, 0, 0, {1, 0}},
      {"frequency: row", 1, 0, 1.0, 139.749995, 1, 0, 2, 300, 10, {0, 1}},
  };
  for (const Case& c : cases) {
    const double x[] = {c.x0, 4.0}, y[] = {c.y0, 0};
    Out out(2);
    const int32_t count = ComputePlotXY(c.freqPlot, c.altMode, x, c.xScale, 0, c.xShift, 1 << 20, y, 2, c.yScale,
                                        c.height, c.yOffset, out.x.data(), out.y.data());
    const std::vector<Vertex> v = out.take(count);
    ASSERT_EQ(v.size(), 2u) << c.what;
    EXPECT_EQ(v[0], c.first) << c.what;
  }
}

TEST(PlotMapping, NormalisedRowsRoundToTheNearestRow) {
  // height 100: the row before rounding is 100 - 100*y. Rows off .0 and .5 go to the nearest row,
  // which truncation alone would miss for every fraction above one half; above row 0 rounding
  // meets truncation toward zero, so -0.6 and -1.2 both give 0 but -1.6 gives -1.
  struct Case {
    double y;
    int32_t row;
  } cases[] = {{0.374, 63}, {0.376, 62}, {0.626, 37}, {0.9, 10}, {0.011, 99}, {0.004, 100},
               {-0.006, 101}, {1.006, 0}, {1.012, 0}, {1.016, -1}, {0.5, 50}, {0.375, 62}};
  for (const Case& c : cases) {
    const double x[] = {0, 5}, y[] = {c.y, 0};
    Out out(2);
    const int32_t count = ComputePlotXY(AMEQ_PLOT_GENERAL, AMEQ_PLOT_NORMALISED_Y, x, 1, 0, 0, 10, y, 2,
                                        kNan, 100, kNan, out.x.data(), out.y.data());
    const std::vector<Vertex> v = out.take(count);
    ASSERT_EQ(v.size(), 2u) << c.y;
    EXPECT_EQ(v[0], (Vertex{0, c.row})) << c.y;
  }
}

// The mappings and stretches as the header documents them, written out on their own: every point of
// these inputs lands in a column of its own, so the reduction passes the stretch through unchanged.
struct PlotParams {
  int32_t freqPlot, altMode;
  double xScale, xStart, xShift;
  int32_t width;
  double yScale, height, yOffset;
};

std::vector<Vertex> documentedVertices(const PlotParams& p, const std::vector<double>& x,
                                       const std::vector<double>& y) {
  const int n = static_cast<int>(x.size());
  auto px = [](double v) { return static_cast<int32_t>(std::trunc(v)); };
  std::vector<int32_t> cols(n), rows(n);
  for (int i = 0; i < n; ++i) {
    if (p.freqPlot) {
      cols[i] = p.altMode ? px(p.xScale * x[i] + (0.49999 - 10 * p.xScale)) : px(p.xScale * x[i] + (0.49999 - p.xScale));
      rows[i] = px((p.height - p.yScale * p.yOffset + 0.49999) - p.yScale * y[i]);
    } else {
      cols[i] = px(p.xScale * x[i] + (p.xScale * (p.xShift - p.xStart) + 0.49999));
      rows[i] = p.altMode ? px(p.height - p.height * y[i] + 0.49999) : px(-p.yScale * y[i] + 0.49999);
    }
  }
  int first = n, last = -1;
  if (p.freqPlot) {
    const double low = p.altMode ? 10.0 : 1.0, high = p.altMode ? 22000.0 : 4.342422680822207;
    for (int i = 1; i < n && first == n; ++i)
      if (x[i] > low) first = i - 1;
    for (int i = n - 2; i >= 0 && last == -1; --i)
      if (x[i] < high) last = i + 1;
  } else {
    for (int i = 0; i < n && first == n; ++i)
      if (cols[i] >= -1) first = i;
    for (int i = n - 1; i >= 0 && last == -1; --i)
      if (cols[i] <= p.width + 1) last = i;
  }
  std::vector<Vertex> v;
  for (int i = first; i <= last && last - first >= 1; ++i) {
    if (i > first) {
      EXPECT_GT(cols[i], cols[i - 1]) << "the input must give one column per point";
    }
    v.push_back({cols[i], rows[i]});
  }
  return v;
}

TEST(PlotMapping, EveryModeAgainstItsDocumentedMapping) {
  const std::vector<double> logX = {0.5, 0.9, 1.3, 1.9, 2.6, 3.2, 4.0, 4.4, 4.6};
  const std::vector<double> linX = {3, 7.5, 640, 3100, 9900, 15000, 21000, 23500, 30000};
  const std::vector<double> y = {0.1, -3.3, 0.71, 12.2, 0.53, -0.27, 0.93, 0.377, 2.6};
  struct Case {
    const char* what;
    const std::vector<double>& x;
    PlotParams p;
  } cases[] = {
      // Unused parameters are NaN or nonsense: they must not be read.
      {"frequency, logarithmic", logX, {AMEQ_PLOT_FREQUENCY, AMEQ_PLOT_LOG_FREQ, 37.5, kNan, kNan, -5, 7.25, 90.5, -2}},
      {"frequency, linear", linX, {AMEQ_PLOT_FREQUENCY, AMEQ_PLOT_LIN_FREQ, 0.0173, kNan, kNan, -5, 3.3, 61.7, 1.9}},
      {"normalised y", logX, {AMEQ_PLOT_GENERAL, AMEQ_PLOT_NORMALISED_Y, 37.5, 0.8, -0.3, 120, kNan, 90.5, kNan}},
      {"scaled y", logX, {AMEQ_PLOT_GENERAL, AMEQ_PLOT_SCALED_Y, 37.5, 0.8, -0.3, 120, 7.25, kNan, kNan}},
      // Any non-zero value selects.
      {"frequency flag -1, linear flag 0x100", linX, {-1, 0x100, 0.0173, kNan, kNan, -5, 3.3, 61.7, 1.9}},
      {"normalised flag 2", logX, {0, 2, 37.5, 0.8, -0.3, 120, kNan, 90.5, kNan}},
  };
  for (const Case& c : cases) {
    const PlotParams& p = c.p;
    Out out(c.x.size());
    const int32_t count = ComputePlotXY(p.freqPlot, p.altMode, c.x.data(), p.xScale, p.xStart, p.xShift, p.width,
                                        y.data(), static_cast<int32_t>(c.x.size()), p.yScale, p.height, p.yOffset,
                                        out.x.data(), out.y.data());
    const std::vector<Vertex> want = documentedVertices(p, c.x, y);
    EXPECT_GE(want.size(), 5u) << c.what;  // the stretch keeps most points but not all
    EXPECT_LT(want.size(), c.x.size()) << c.what;
    EXPECT_EQ(out.take(count), want) << c.what;
  }
}

TEST(PlotMapping, NonFiniteAndHugeValuesGiveDefinedPixels) {
  // rows from y through -y: NaN -> 0, beyond the int32 range -> saturated
  {
    Out out(6);
    const int32_t count = plotPixels({0, 1, 2, 3, 4, 5}, {kNan, kInf, -kInf, 1e300, -1e300, 3e9}, out);
    EXPECT_EQ(out.take(count), (std::vector<Vertex>{
                                   {0, 0}, {1, INT32_MAX}, {2, INT32_MIN}, {3, INT32_MAX}, {4, INT32_MIN}, {5, INT32_MAX}}));
  }
  // a column beyond the int32 range still lies within width + 1 when width is INT32_MAX
  {
    Out out(2);
    const int32_t count = plotPixels({0, 1e300}, {1, 2}, out, INT32_MAX);
    EXPECT_EQ(out.take(count), (std::vector<Vertex>{{0, 1}, {INT32_MAX, 2}}));
  }
  // a NaN scale puts every point into column 0
  {
    const std::vector<double> x = {0, 1, 2, 3}, y = {0.25, 0.5, 0.75, 1};
    Out out(4);
    const int32_t count = ComputePlotXY(0, 1, x.data(), kNan, 0, 0, 10, y.data(), 4, 0, 8, 0, out.x.data(),
                                        out.y.data());
    EXPECT_EQ(out.take(count), (std::vector<Vertex>{{0, 0}, {0, 6}}));
  }
  // frequency plot with a huge y scale and a NaN x among the points: the NaN point's column is 0,
  // so it folds into the pending column 5
  {
    const std::vector<double> x = {0.5, 1.5, kNan, 3.0, 5.0}, y = {1, -1, 0, 2, 1};
    Out out(5);
    const int32_t count = ComputePlotXY(1, 0, x.data(), 10, 0, 0, 0, y.data(), 5, 1e308, 100, 0, out.x.data(),
                                        out.y.data());
    EXPECT_EQ(out.take(count), (std::vector<Vertex>{
                                   {-4, INT32_MIN}, {5, 100}, {5, INT32_MAX}, {20, INT32_MIN}, {40, INT32_MIN}}));
  }
}

// ---- visible stretch ------------------------------------------------------------------------------

TEST(PlotStretch, GeneralPlotsKeepOnePixelBeyondEachEdge) {
  // xScale 1: x maps to column trunc(x + 0.49999), so -4, -3, -2, -1.5 give -3, -2, -1, -1. The
  // window is columns -1 .. width + 1 = 11; the rows are the point indices.
  struct Case {
    const char* what;
    std::vector<double> x;
    std::vector<Vertex> expected;
  } cases[] = {
      {"column -1 starts the stretch", {-3, -2, -1.5, 0, 5}, {{-1, 1}, {-1, 2}, {0, 3}, {5, 4}}},
      {"columns -2 and less, and beyond 11, skipped", {-4, -3, -2, 0, 5, 11, 12, 13},
       {{-1, 2}, {0, 3}, {5, 4}, {11, 5}}},
      {"column width + 1 ends it, width + 2 is skipped", {0, 11.4, 11.6, 20}, {{0, 0}, {11, 1}}},
      {"only the ends are searched: inner points beyond the window stay", {0, 50, 3, 12},
       {{0, 0}, {50, 1}, {50, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<double> rows(c.x.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<double>(i);
    Out out(c.x.size());
    const int32_t count = plotPixels(c.x, rows, out, 10);
    EXPECT_EQ(out.take(count), c.expected) << c.what;
  }
}

TEST(PlotStretch, FewerThanTwoPointsDrawNothing) {
  struct Case {
    const char* what;
    int32_t freqPlot, altMode;
    std::vector<double> x;
  } cases[] = {
      {"one point inside the window", 0, 0, {-5, 3, 20}},
      {"all left of the window", 0, 1, {-9, -8, -7}},
      {"all right of the window", 0, 0, {30, 40}},
      {"a single point", 0, 0, {3}},
      {"frequency plot: all below 10 Hz", 1, 1, {1, 2, 3}},
      {"frequency plot: all above 22 kHz", 1, 1, {30000, 40000}},
      {"frequency plot: one point", 1, 0, {2}},
      {"frequency plot: NaN frequencies", 1, 0, {kNan, kNan, kNan}},
  };
  for (const Case& c : cases) {
    const std::vector<double> y(c.x.size(), 0.5);
    Out out(c.x.size() + 1);
    EXPECT_EQ(ComputePlotXY(c.freqPlot, c.altMode, c.x.data(), 1, 0, 0, 10, y.data(),
                            static_cast<int32_t>(c.x.size()), 1, 10, 0, out.x.data(), out.y.data()),
              0)
        << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
  const double x[] = {1, 2};
  Out out(2);
  for (int32_t n : {0, -1, INT32_MIN}) {
    EXPECT_EQ(ComputePlotXY(0, 0, x, 1, 0, 0, 10, x, n, 1, 10, 0, out.x.data(), out.y.data()), 0);
    EXPECT_EQ(ComputePlotXY(1, 0, x, 1, 0, 0, 10, x, n, 1, 10, 0, out.x.data(), out.y.data()), 0);
  }
  EXPECT_TRUE(out.untouched());
}

// On ascending frequencies the stretch runs from the last point at or below 10 Hz to the first at or
// above 22 kHz; with one point per column the vertices are exactly those points.
TEST(PlotStretch, FrequencyBandKeepsOnePointBeyondEachEdge) {
  const double log22k = 4.342422680822207;
  struct Case {
    const char* what;
    bool linear;
    std::vector<double> hz;
  };
  std::vector<Case> cases;
  {
    Case c{"log axis, 1 Hz to 24 kHz, 120 points", false, {}};
    for (int i = 0; i < 120; ++i) c.hz.push_back(std::pow(24000.0, i / 119.0));
    cases.push_back(c);
  }
  cases.push_back({"log axis, points on the edges", false, {1, 3, 10, 30, 100, 10000, 22000, 24000}});
  cases.push_back({"linear axis, points on the edges", true, {0, 5, 10, 20, 1000, 21000, 22000, 23000, 24000}});
  cases.push_back({"linear axis, 1 Hz to 24 kHz", true, {1, 7, 13, 500, 21999, 22001, 24000}});
  for (const Case& c : cases) {
    std::vector<double> x = c.hz;
    if (!c.linear)
      for (double& v : x) v = std::log10(v);
    const double low = c.linear ? 10.0 : 1.0, high = c.linear ? 22000.0 : log22k;
    int iFirst = 0, iLast = static_cast<int>(x.size()) - 1;
    for (int i = 0; i < static_cast<int>(x.size()); ++i)
      if (x[i] <= low) iFirst = i;
    for (int i = static_cast<int>(x.size()) - 1; i >= 0; --i)
      if (x[i] >= high) iLast = i;
    const double xScale = c.linear ? 1.0 : 2000.0;  // every point in a column of its own
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i);
    Out out(x.size());
    const int32_t count = ComputePlotXY(1, c.linear, x.data(), xScale, 0, 0, 0, y.data(),
                                        static_cast<int32_t>(x.size()), -1, 0, 0, out.x.data(), out.y.data());
    const std::vector<Vertex> v = out.take(count);
    ASSERT_EQ(count, iLast - iFirst + 1) << c.what;
    for (int k = 0; k < count; ++k) EXPECT_EQ(v[k].y, iFirst + k) << c.what;  // row = index of the point
    EXPECT_LE(v.front().x, 0) << c.what;
    EXPECT_GE(v.back().x, static_cast<int32_t>(xScale * (high - low))) << c.what;
  }
  // the low edge is searched from index 1 on: a first point above it does not start the stretch
  const std::vector<double> x = {5, 0.5, 1.5, 2}, y = {0, 1, 2, 3};
  Out out(4);
  const int32_t count = ComputePlotXY(1, 0, x.data(), 1, 0, 0, 0, y.data(), 4, -1, 0, 0, out.x.data(), out.y.data());
  EXPECT_EQ(out.take(count), (std::vector<Vertex>{{0, 1}, {0, 2}, {1, 3}}));
}

// ---- track plot -----------------------------------------------------------------------------------

// A track plot of `values` with G = 0 and H = xStep (xScale 1), returning the vertices.
std::vector<Vertex> track(const std::vector<float>& values, float xStep, int32_t width, float height,
                          std::size_t capacity) {
  Out out(capacity);
  const int32_t count = ComputeTrackPlotXY(xStep, 1.0f, 0.0f, 0.0f, width, values.data(),
                                           static_cast<int32_t>(values.size()), kNan, height, kNan,
                                           out.x.data(), out.y.data());
  return out.take(count);
}

TEST(TrackPlot, StepDoublesAbove524288VisibleSamples) {
  // One column per sample: sample i at column i, columns -1 .. width + 1 visible, so width = V - 2
  // shows all V samples and every visited sample is a vertex of its own.
  struct Case {
    int32_t visible, step;
  } cases[] = {{262144, 1}, {262145, 1}, {524288, 1}, {524289, 2}, {1048576, 2}, {1048577, 4}};
  for (const Case& c : cases) {
    const std::vector<float> values(c.visible, 0.5f);
    const std::vector<Vertex> v = track(values, 1.0f, c.visible - 2, 100.0f, 524288);
    const int32_t visited = (c.visible + c.step - 1) / c.step;
    ASSERT_EQ(static_cast<int32_t>(v.size()), visited) << c.visible;
    for (int32_t k = 0; k < visited; ++k) {
      if (v[k].x != k * c.step || v[k].y != 50) {
        ADD_FAILURE() << c.visible << ": vertex " << k << " is " << v[k];
        break;
      }
    }
  }
}

TEST(TrackPlot, StrideFromTheFirstVisibleSample) {
  // 600000 samples, the view starting at sample 1000 (xStart = 1000): 524289 visible, step 2.
  std::vector<float> values(600000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 7) / 8.0f;
  const int32_t width = 524289 - 3;
  Out out(524288);
  const int32_t count = ComputeTrackPlotXY(1.0f, 1.0f, 1000.0f, 0.0f, width, values.data(), 600000, 0.0f,
                                           64.0f, 0.0f, out.x.data(), out.y.data());
  const std::vector<Vertex> v = out.take(count);
  // i0 = trunc(0.49999 - (1 - 1000)) = 999, i1 = trunc(width + 1 + 1000 + 0.49999) = 525287
  ASSERT_EQ(count, (525287 - 999) / 2 + 1);
  // P = (float)(-1000 + 0.49999) is -999.5 exactly, so sample 999 lies at trunc(-0.5) = 0 and
  // sample i > 999 at trunc(i - 999.5) = i - 1000
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = 999 + 2 * k;
    const Vertex want{k == 0 ? 0 : i - 1000, 64 - 8 * (i % 7)};
    if (!(v[k] == want)) {
      ADD_FAILURE() << "vertex " << k << " is " << v[k] << ", want " << want;
      break;
    }
  }
}

TEST(TrackPlot, NothingVisitedOrOnlyOneSampleDrawsNothing) {
  const std::vector<float> values(100, 0.5f);
  struct Case {
    const char* what;
    float xStep, xScale, xStart, xShift;
    int32_t width, n;
  } cases[] = {
      {"scrolled to the right of the series", 1, 1, 1e6f, 0, 50, 100},
      {"scrolled to the left of the series", 1, 1, -1e6f, 0, 50, 100},
      {"just past the last sample", 1, 1, 102, 0, 50, 100},
      {"one sample visible", 1, 1000, 0, 0, 10, 100},
      {"the last sample only", 1, 1, 100, 0, 50, 100},
      {"one sample", 1, 1, 0, 0, 50, 1},
      {"no samples", 1, 1, 0, 0, 50, 0},
      {"negative count", 1, 1, 0, 0, 50, -7},
      {"infinite column of sample 0", 1, 1, -3e38f, 3e38f, 50, 100},
  };
  for (const Case& c : cases) {
    Out out(100);
    EXPECT_EQ(ComputeTrackPlotXY(c.xStep, c.xScale, c.xStart, c.xShift, c.width, values.data(), c.n, 0,
                                 100, 0, out.x.data(), out.y.data()),
              0)
        << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
  // the edges of those views: two samples visible draw two vertices
  EXPECT_EQ(track(values, 1.0f, 0, 10.0f, 100).size(), 2u);  // columns 0 and 1 of -1 .. 1
}

TEST(TrackPlot, ConstantSeriesLieOnOneRow) {
  for (float height : {100.0f, 100.6f, 0.5f, 480.0f, 1e6f, 1048575.5f}) {
    // trunc(height + 0.49999) with the sum in single precision: 1048576 for 1048575.5
    const int32_t zeroRow = static_cast<int32_t>(static_cast<float>(static_cast<double>(height) + 0.49999f));
    // xStep 1/8: several samples per column, so the reduction writes pairs
    for (float value : {0.0f, 1.0f}) {
      const std::vector<Vertex> v = track(std::vector<float>(1000, value), 0.125f, 200, height, 1000);
      ASSERT_GT(v.size(), 100u);
      const int32_t want = value == 0.0f ? zeroRow : 0;
      for (const Vertex& p : v) ASSERT_EQ(p.y, want) << height << " " << value;
    }
  }
}

TEST(TrackPlot, SinglePrecisionWhereItIsDefined) {
  // Each case lies where single precision crosses a pixel edge that double precision would not.
  struct Case {
    const char* what;
    float xStep, xShift, height, first;  // first: the value of sample 0 (the others are 1)
    Vertex vertex;                       // the first vertex
  } cases[] = {
      // 0.49999f - (1 + G)/H is just below 1 (0.49999 in double would make it 1 and skip sample 0)
      {"first visible sample: the constant is 0.49999f", 0x1.000004p+0f, -0x1.8000aap+0f, 10, 0, {-1, 10}},
      // 1048575.5 + 0.49999 is 1048576 in single precision (the spacing there is 1/16)
      {"column of sample 0: (float)(G + 0.49999)", 1, 1048575.5f, 10, 0, {1048576, 10}},
      {"bottom line: (float)(height + 0.49999)", 1, 0, 1048575.5f, 0, {0, 1048576}},
      // F = 1001 in single precision; with F = 1000.99999 the row would be 488
      {"bottom line inside the row", 1, 0, 1000.5f, 0x1.060354p-1f, {0, 489}},
      // F = 2097152.5; F - height*value = 2097151.99999905 rounds to 2097152
      {"row: (float)(F - height*value)", 1, 0, 2097152.0f, 0x1.000008p-22f, {0, 2097152}},
  };
  for (const Case& c : cases) {
    std::vector<float> values(4, 1.0f);
    values[0] = c.first;
    Out out(4);
    const int32_t count = ComputeTrackPlotXY(c.xStep, 1, 0, c.xShift, 1 << 21, values.data(), 4, 0, c.height,
                                             0, out.x.data(), out.y.data());
    const std::vector<Vertex> v = out.take(count);
    ASSERT_GE(v.size(), 2u) << c.what;
    EXPECT_EQ(v[0], c.vertex) << c.what;
  }
}

TEST(TrackPlot, ColumnIsARunningSum) {
  // With these scales, sample 18012 lies at 68890.0000000064 by the running sum of H, and at
  // 68889.99999999 if its column were computed from its index.
  const float xStep = 0x1.a9aa94p+0f, xScale = 0x1.266c4ap+1f;
  const std::vector<float> values(18100, 0.5f);
  Out out(values.size());
  const int32_t count = ComputeTrackPlotXY(xStep, xScale, 0, 0, 1 << 20, values.data(),
                                           static_cast<int32_t>(values.size()), 0, 10, 0, out.x.data(),
                                           out.y.data());
  const std::vector<Vertex> v = out.take(count);
  ASSERT_EQ(v.size(), values.size());  // about 3.8 columns per sample: one vertex each
  EXPECT_EQ(v[18012].x, 68890);
}

TEST(TrackPlot, DrawsTheSamePictureAsTheVisitedSamples) {
  // xStep 1/8 and G = 0: sample i at column trunc(0.49999 + i/8) = (i + 3)/8 exactly; values m/64 with
  // height 64 give row 64 - m exactly.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 3000);
    std::vector<float> values(n);
    std::vector<Vertex> points;
    const int32_t width = 400;
    int32_t rowWalk = 32;
    for (int i = 0; i < n; ++i) {
      rowWalk = std::clamp(rowWalk + static_cast<int32_t>(rng() % 9) - 4, 0, 64);
      values[i] = static_cast<float>(rowWalk) / 64.0f;
      const int32_t column = (i + 3) / 8;
      if (column <= width + 1) points.push_back({column, 64 - rowWalk});
    }
    if (points.size() < 2) continue;
    SCOPED_TRACE(trial);
    expectSamePicture(points, track(values, 0.125f, width, 64.0f, n));
  }
}

TEST(TrackPlot, NonFiniteAndHugeValuesGiveDefinedPixels) {
  // rows: NaN -> 0; beyond the int32 range -> saturated; 3e38 * 100 is -inf once rounded to float
  const std::vector<float> values = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f, 0.25f};
  EXPECT_EQ(track(values, 1.0f, 10, 100.0f, 6),
            (std::vector<Vertex>{{0, 0}, {1, INT32_MIN}, {2, INT32_MAX}, {3, INT32_MIN}, {4, INT32_MAX}, {5, 75}}));

  // Degenerate geometry: whatever is drawn stays within the arrays and never reads past n.
  std::vector<float> series(4096);
  for (std::size_t i = 0; i < series.size(); ++i) series[i] = static_cast<float>(std::sin(0.01 * i));
  const float inf = INFINITY, nan = std::nanf("");
  struct Case {
    float xStep, xScale, xStart, xShift, height;
    int32_t width;
  } cases[] = {
      {0, 1, 0, 0, 100, 100},       {1, 0, 0, 0, 100, 100},          {nan, 1, 0, 0, 100, 100},
      {1, nan, 0, 0, 100, 100},     {1, 1, nan, 0, 100, 100},        {1, 1, 0, nan, nan, 100},
      {inf, 1, 0, 0, 100, 100},     {1e-30f, 1e-30f, 0, 0, 100, 100}, {-1, 1, 0, 0, 100, 100},
      {1, -1, 0, 100, 100, 100},    {1, 1, 0, 0, inf, INT32_MAX},    {1, 1, 0, 0, 100, INT32_MIN},
      {1e30f, 1e30f, 0, 0, 1e30f, 5}, {1, 1, -inf, 0, 100, 100},     {1, 1, 0, -inf, 100, 100},
  };
  for (const Case& c : cases) {
    Out out(series.size());
    const int32_t count = ComputeTrackPlotXY(c.xStep, c.xScale, c.xStart, c.xShift, c.width, series.data(),
                                             static_cast<int32_t>(series.size()), 0, c.height, 0,
                                             out.x.data(), out.y.data());
    out.take(count);
  }
}

TEST(TrackPlot, VisibleRangeIsIndependentOfTheSeriesLength) {
  // n = INT32_MAX, but only the samples of the view are read (the sanitizers would see a read
  // beyond the ten real ones).
  const std::vector<float> values = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  Out out(10);
  // columns -1 .. 8 visible: samples 0 .. 8
  const int32_t count = ComputeTrackPlotXY(1, 1, 0, 0, 7, values.data(), INT32_MAX, 0, 10, 0, out.x.data(),
                                           out.y.data());
  const std::vector<Vertex> v = out.take(count);
  ASSERT_EQ(count, 9);
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(v[i], (Vertex{i, 10 - i}));
}

TEST(TrackPlot, MoreThan2To30VisibleSamplesVisit524288) {
  // 2^31 - 2 visible samples: the smallest power of two at least that is 2^31, so step = 4096. The
  // series is a read-only mapping of zero pages (no memory is used for it).
  const std::size_t n = INT32_MAX;
  void* map = mmap(nullptr, n * sizeof(float), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "cannot map 8 GiB of address space";
  const float* values = static_cast<const float*>(map);
  Out out(524288);
  // columns -1 .. INT32_MAX - 2: samples 0 .. 2^31 - 3
  const int32_t count = ComputeTrackPlotXY(1, 1, 0, 0, INT32_MAX - 3, values, INT32_MAX, 0, 10, 0,
                                           out.x.data(), out.y.data());
  munmap(map, n * sizeof(float));
  const std::vector<Vertex> v = out.take(count);
  ASSERT_EQ(count, 524288);
  EXPECT_EQ(v[1], (Vertex{4096, 10}));
  EXPECT_EQ(v.back(), (Vertex{524287 * 4096, 10}));
}

}  // namespace
