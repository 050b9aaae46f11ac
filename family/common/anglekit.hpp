// The angle constants of every library: pi, its multiples and fractions and
// the degree-radian factors, each the double nearest its exact value (the
// degree factors those of pi / 180 and 180 / pi as doubles, so a conversion
// is one multiplication). Header only, included through each library's
// private include path; nothing here is exported.
#pragma once

namespace anglekit {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kInvTwoPi = 0.15915494309189535;  // 1 / (2 pi)
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

}  // namespace anglekit
