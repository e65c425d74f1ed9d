// The constants of the arithmetic that several subsystems write: pi and its multiples as the
// literals the formulas give (each the correctly rounded double).
#pragma once

namespace ameq {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInvTwoPi = 0.15915494309189535;  // 1/(2 pi)

}  // namespace ameq
