// UNB3m zenith delays with the Niell mapping functions.
#include "SlantDelay.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anglekit.hpp"
#include "hestal.h"
#include "tracelog.hpp"

namespace corvane {

namespace {

// One row per latitude 15, 30, 45, 60, 75 degrees; the latitude first.
using Row6 = std::array<double, 6>;
using Row4 = std::array<double, 4>;

// Mean sea-level pressure (hPa), temperature (K), relative humidity (%),
// temperature lapse rate (K/km), water-vapour decrease factor.
constexpr std::array<Row6, 5> avg = {{
    {15.0, 1013.25, 299.65, 75.0, 6.30, 2.77},
    {30.0, 1017.25, 294.15, 80.0, 6.05, 3.15},
    {45.0, 1015.75, 283.15, 76.0, 5.58, 2.57},
    {60.0, 1011.75, 272.15, 77.5, 5.39, 1.81},
    {75.0, 1013.00, 263.65, 82.5, 4.53, 1.55},
}};
// Their seasonal amplitudes.
constexpr std::array<Row6, 5> amp = {{
    {15.0, 0.00, 0.0, 0.0, 0.00, 0.00},
    {30.0, -3.75, 7.0, 0.0, 0.25, 0.33},
    {45.0, -2.25, 11.0, -1.0, 0.32, 0.46},
    {60.0, -1.75, 15.0, -2.5, 0.81, 0.74},
    {75.0, -0.50, 14.5, 2.5, 0.62, 0.30},
}};
// Hydrostatic mapping coefficients a, b, c.
constexpr std::array<Row4, 5> abc_avg = {{
    {15.0, 1.2769934e-3, 2.9153695e-3, 62.610505e-3},
    {30.0, 1.2683230e-3, 2.9152299e-3, 62.837393e-3},
    {45.0, 1.2465397e-3, 2.9288445e-3, 63.721774e-3},
    {60.0, 1.2196049e-3, 2.9022565e-3, 63.824265e-3},
    {75.0, 1.2045996e-3, 2.9024912e-3, 64.258455e-3},
}};
// Their seasonal amplitudes.
constexpr std::array<Row4, 5> abc_amp = {{
    {15.0, 0.0, 0.0, 0.0},
    {30.0, 1.2709626e-5, 2.1414979e-5, 9.0128400e-5},
    {45.0, 2.6523662e-5, 3.0160779e-5, 4.3497037e-5},
    {60.0, 3.4000452e-5, 7.2562722e-5, 84.795348e-5},
    {75.0, 4.1202191e-5, 11.723375e-5, 170.37206e-5},
}};
// Wet mapping coefficients a, b, c.
constexpr std::array<Row4, 5> abc_w2p0 = {{
    {15.0, 5.8021897e-4, 1.4275268e-3, 4.3472961e-2},
    {30.0, 5.6794847e-4, 1.5138625e-3, 4.6729510e-2},
    {45.0, 5.8118019e-4, 1.4572752e-3, 4.3908931e-2},
    {60.0, 5.9727542e-4, 1.5007428e-3, 4.4626982e-2},
    {75.0, 6.1641693e-4, 1.7599082e-3, 5.4736038e-2},
}};

constexpr double rad2deg = anglekit::kRadToDeg;
constexpr double year_rate = 0.017202423838958487;  // rad per day
constexpr double rd = 287.0537625498888;             // gas constant of dry air
// Height-correction coefficients of the hydrostatic mapping.
constexpr double ht_a = 2.53e-05;
constexpr double ht_b = 5.49e-03;
constexpr double ht_c = 1.14e-03;
constexpr double ht_f1 = 1.0000251620178218;  // ht continued fraction at 1

// The two table rows around a latitude (deg) and the interpolation factor.
struct Bracket {
  int lo;
  int hi;
  double f;
};

Bracket bracket(double phi) {
  if (phi >= 75.0) return {4, 4, 0.0};
  if (phi <= 15.0) return {0, 0, 0.0};
  const int i = static_cast<int>((phi - 15.0) / 15.0);
  return {i, i + 1, (phi - avg[i][0]) / (avg[i + 1][0] - avg[i][0])};
}

template <std::size_t N>
double interp(const std::array<std::array<double, N>, 5>& table, const Bracket& b,
              std::size_t col) {
  const double lo = table[b.lo][col];
  return lo + (table[b.hi][col] - lo) * b.f;
}

// The continued fraction x + a / (x + b / (x + c)) and its derivative in x.
struct Fraction {
  double a;
  double b;
  double c;
  double value(double x) const { return x + a / (x + b / (x + c)); }
  double slope(double x) const {
    const double d1 = x + c;
    const double d2 = x + b / d1;
    return 1.0 - a / (d2 * d2) * (1.0 - b / (d1 * d1));
  }
};

// Zenith delays and mapping coefficients of one site and day.
struct Site {
  double zhd;
  double zwd;
  Fraction hydro;
  Fraction wet;
  double height;
};

// False (with a message) when the model cannot be evaluated for the inputs.
bool site(const char* who, double lat, double height, double doy, double elev, Site& out) {
  char text[160];
  if (!std::isfinite(lat) || !std::isfinite(height) || !std::isfinite(doy) ||
      !std::isfinite(elev)) {
    std::snprintf(text, sizeof text, "%s: Input is not a finite number.", who);
    tracelog::error(text);
    return false;
  }
  // The mapping functions need a line of sight above the horizon.
  if (!(elev > 0.0) || !(std::sin(elev) > 0.0)) {
    std::snprintf(text, sizeof text, "%s: Elevation angle must be above the horizon.", who);
    tracelog::error(text);
    return false;
  }
  const double day = lat < 0.0 ? doy + 182.625 : doy;
  const double season = std::cos((day - 28.0) * year_rate);
  const Bracket b = bracket(std::fabs(lat) * rad2deg);
  auto seasonal = [&](const auto& mean, const auto& swing, std::size_t col) {
    return interp(mean, b, col) - interp(swing, b, col) * season;
  };
  const double p = seasonal(avg, amp, 1);
  const double t = seasonal(avg, amp, 2);
  const double rh = seasonal(avg, amp, 3);
  const double beta = seasonal(avg, amp, 4) / 1000.0;
  const double lambda1 = seasonal(avg, amp, 5) + 1.0;

  const double th = t - beta * height;
  if (!(th > 0.0) || !(beta > 0.0)) {
    std::snprintf(text, sizeof text, "%s: Height is outside the model atmosphere.", who);
    tracelog::error(text);
    return false;
  }
  const double es = std::exp(1.2378847e-05 * t * t - 0.019121316 * t + 33.93711047 - 6343.1645 / t);
  const double fw = 1.00062 + 3.14e-06 * p + 5.6e-07 * (t - 273.15) * (t - 273.15);
  const double r = th / t;
  const double k = 0.03416308429772796 / beta;
  const double phig = std::atan(0.9933056200098587 * std::tan(lat));
  const double gm = 1.0 - 0.00266 * std::cos(2.0 * phig) - 2.8e-07 * height;
  out.zhd = std::pow(r, k) * p * 0.0022768 / gm;
  const double g = 9.784 * gm * lambda1;
  const double e = fw * (rh / 100.0) * es * 0.01 * std::pow(r, k * lambda1);
  out.zwd = 1e-06 * (377600.0 / (th * (1.0 - rd * beta / g)) + 16.522071757053496) * rd * e / g;
  out.hydro = {seasonal(abc_avg, abc_amp, 1), seasonal(abc_avg, abc_amp, 2),
               seasonal(abc_avg, abc_amp, 3)};
  out.wet = {interp(abc_w2p0, b, 1), interp(abc_w2p0, b, 2), interp(abc_w2p0, b, 3)};
  out.height = height;
  return true;
}

constexpr Fraction height_fraction{ht_a, ht_b, ht_c};

}  // namespace

void unb3m(double lat, double height, double doy, double elev, double& zhd, double& mh,
           double& zwd, double& mw, double& delay) {
  zhd = mh = zwd = mw = delay = 0.0;
  Site s;
  if (!site("unb3m", lat, height, doy, elev, s)) return;
  const double x = std::sin(elev);
  mw = s.wet.value(1.0) / s.wet.value(x);
  mh = s.hydro.value(1.0) / s.hydro.value(x) +
       (1.0 / x - ht_f1 / height_fraction.value(x)) * s.height / 1000.0;
  zhd = s.zhd;
  zwd = s.zwd;
  delay = zhd * mh + zwd * mw;
}

void unb3mr(double lat, double height, double doy, double elev, double& zhd, double& dmh,
            double& zwd, double& dmw, double& rate) {
  zhd = dmh = zwd = dmw = rate = 0.0;
  Site s;
  if (!site("unb3mr", lat, height, doy, elev, s)) return;
  const double x = std::sin(elev);
  const double dx = std::cos(elev);
  // d/dx of F(1) / F(x) is -F(1) F'(x) / F(x)^2.
  auto dratio = [x](const Fraction& f, double f1) {
    const double fx = f.value(x);
    return -f1 * f.slope(x) / (fx * fx);
  };
  dmw = dratio(s.wet, s.wet.value(1.0)) * dx;
  const double dheight = -1.0 / (x * x) - dratio(height_fraction, ht_f1);
  dmh = (dratio(s.hydro, s.hydro.value(1.0)) + dheight * s.height / 1000.0) * dx;
  zhd = s.zhd;
  zwd = s.zwd;
  rate = zhd * dmh + zwd * dmw;
}

void slantdelayunb3(double lat, double height, double doy, double elev, double& delay,
                    double& rate) {
  double zhd = 0.0, mh = 0.0, zwd = 0.0, mw = 0.0, dmh = 0.0, dmw = 0.0;
  unb3m(lat, height, doy, elev, zhd, mh, zwd, mw, delay);
  unb3mr(lat, height, doy, elev, zhd, dmh, zwd, dmw, rate);
}

}  // namespace corvane
