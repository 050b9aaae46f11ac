// Element-set conversions, Kepler's equation, Kozai/Brouwer mean motion and
// the SGP4 drag terms. Canonical units throughout (Earth radii, radians,
// minutes), except the conversions from a state in km and km/s.
#include "ElsetConversion.hpp"

#include <cmath>

#include "anglekit.hpp"
#include "hestal.h"
#include "ulmeth.h"

namespace corvane {

namespace {

using anglekit::kPi;
using anglekit::kTwoPi;
// Exponent of n2a and the Kozai conversions, a = (k / n)^(2/3); for example, n2a(1, k) = k^(2/3).
constexpr double kTwoThirds = 0.6666666666666666;
// rad/min^2 to rev/day^2: 1440^2 / (2 pi).
constexpr double kRadPerMin2ToRevPerDay2 = 330023.68999535416;

// Default ke, mu and radius values are read through this on each call, so changing the record
// genvgeo points at changes later results. The Kozai and Brouwer routines use wgs72 instead.
const GeoConstRecord& current() { return *genvgeo; }

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Wraps the pointer-based cross() so that callers get a value. out starts zeroed.
Vec3 crossv(const Vec3& a, const Vec3& b) {
  Vec3 out{};
  cross(a.data(), b.data(), out.data());
  return out;
}

Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 added(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Angle moved once by 2 pi towards zero when it lies outside [-pi, pi].
double oncepi(double x) { return std::abs(x) > kPi ? x - std::copysign(kTwoPi, x) : x; }

// True anomaly (rad) from the eccentric anomaly, in [0, 2 pi).
double trueanomfrome(double eccanom, double e) {
  // tan(E/2) has period 2 pi in E, so an unreduced eccentric anomaly works here. atan doubled
  // gives (-pi, pi), and the next line shifts negatives up. For example, E = pi/2 and e = 0 give
  // nu = pi/2. The formula is meant for e < 1.
  double nu = 2.0 * std::atan(std::tan(eccanom / 2.0) * std::sqrt((1.0 + e) / (1.0 - e)));
  return nu < 0.0 ? nu + kTwoPi : nu;
}

// Nonpositive input gives 0 rather than NaN, so getderivedterms yields 0 for beta or sqrt(a) of a
// non-elliptic record.
double sqrtpos(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

}  // namespace

// ---- mean motion and semi-major axis ----

double a2n(double a, std::optional<double> k) { return k.value_or(current().ke) / std::pow(a, 1.5); }

double n2a(double n, std::optional<double> k) { return std::pow(k.value_or(current().ke) / n, kTwoThirds); }

// ---- Kozai and Brouwer mean motion ----

namespace {
// 0.75 J2 (3 cos^2 i - 1) / (1 - e^2)^1.5 with the WGS-72 J2.
double kozaifactor(double e, double incli) {
  const double c = std::cos(incli);
  return 0.75 * wgs72.j2 * (3.0 * c * c - 1.0) / std::pow(1.0 - e * e, 1.5);
}
}  // namespace

// Solves for the Kozai semi-major axis by fixed-point iteration s <- a1 (1 - d / s^2), started
// from a1 and run exactly three times. The result is then scaled by 1 + d / s3^2.
double brouwer2kozai(double e, double incli, double nbrouwer) {
  const double d = kozaifactor(e, incli);
  const double a1 = std::pow(wgs72.ke / nbrouwer, kTwoThirds);
  const double s1 = a1 * (1.0 - d / (a1 * a1));
  const double s2 = a1 * (1.0 - d / (s1 * s1));
  const double s3 = a1 * (1.0 - d / (s2 * s2));
  return nbrouwer * (1.0 + d / (s3 * s3));
}

// Uses the closed series a0 = a1 (1 - d1/3 - d1^2 - 134/81 d1^3) rather than iterating. Because
// the two directions use different approximations, a round trip agrees only approximately.
double kozai2brouwer(double e, double incli, double nkozai) {
  const double d = kozaifactor(e, incli);
  const double a1 = std::pow(wgs72.ke / nkozai, kTwoThirds);
  const double d1 = d / (a1 * a1);
  const double a0 = a1 * (1.0 - d1 * (1.0 / 3.0 + d1 + 134.0 / 81.0 * d1 * d1));
  return nkozai / (1.0 + d / (a0 * a0));
}

// Returns the same d1 that kozai2brouwer forms.
double kozaicorrection(double e, double incli, double n) {
  const double a1 = std::pow(wgs72.ke / n, kTwoThirds);
  return kozaifactor(e, incli) / (a1 * a1);
}

double a_kozai2brouwer(double e, double incli, double a) {
  // The J2 correction scales with (R / a)^2.
  const double s = std::sin(incli);
  const double ratio = wgs72.radius / a;
  // 1 - 1.5 sin^2 i equals (3 cos^2 i - 1) / 2, so a grows below the critical inclination and
  // shrinks above it. wgs72.radius and a share units, so the ratio is dimensionless.
  return a * (1.0 + 1.5 * wgs72.j2 * ratio * ratio / std::pow(1.0 - e * e, 1.5) * (1.0 - 1.5 * s * s));
}

// ---- Kepler's equation ----

double finde(const Keplerianelts& k, std::optional<double> dt) {
  double m = k.ma;
  // The mean anomaly is advanced with k.a and the current ke, not with any separately given mean
  // motion.
  if (dt) m += current().ke / std::pow(k.a, 1.5) * *dt;
  // Starts from E0 = M + e sin M. When e = 0 the first Newton step is zero and the loop breaks at
  // once.
  double ecc = m + k.e * std::sin(m);
  for (int i = 0; i < 20; ++i) {
    double step = (ecc - k.e * std::sin(ecc) - m) / (1.0 - k.e * std::cos(ecc));
    // Clamping each Newton step to 1 rad limits overshoot near e = 1. After 20 steps the current
    // iterate is returned without any signal.
    if (std::abs(step) > 1.0) step = std::copysign(1.0, step);
    ecc -= step;
    if (std::abs(step) < 1e-12) break;
  }
  return ecc;
}

double gettrueanomaly(const Keplerianelts& k) {
  const double eccanom = finde(k);
  // This is the same half-angle formula as trueanomfrome, converted to degrees before the shift,
  // so the shift is 360 rather than 2 pi.
  double nu = 2.0 * std::atan(std::tan(eccanom / 2.0) * std::sqrt((1.0 + k.e) / (1.0 - k.e))) * kRadToDeg;
  return nu < 0.0 ? nu + 360.0 : nu;
}

namespace {
// Perifocal (x, y) to the inertial frame by omega, inclination and node.
Vec3 perifocal(const Keplerianelts& k, double x, double y) {
  const double co = std::cos(k.omega), so = std::sin(k.omega);
  const double cn = std::cos(k.node), sn = std::sin(k.node);
  const double ci = std::cos(k.incli), si = std::sin(k.incli);
  // p points to periapsis and q lies 90 degrees ahead of it in the orbit plane. Both are built
  // from the omega, inclination and node rotations.
  const Vec3 p{co * cn - so * sn * ci, co * sn + so * cn * ci, so * si};
  const Vec3 q{-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si};
  return {x * p[0] + y * q[0], x * p[1] + y * q[1], x * p[2] + y * q[2]};
}
}  // namespace

void kepler(const Keplerianelts& k, double n, double mu, Vec3& pos, Vec3& vel, std::optional<double> dt) {
  // a comes from mu and n, not from k.a, but finde still uses k.a for the dt advance.
  const double a = cubert(mu / (n * n));
  const double eccanom = finde(k, dt);
  const double ce = std::cos(eccanom), se = std::sin(eccanom);
  const double rootb = std::sqrt(std::abs(1.0 - k.e * k.e));
  // Equal to a n / (1 - e cos E). Multiplying it by -sin E and by sqrt(1 - e^2) cos E gives the
  // time derivatives of the perifocal x and y.
  const double f = a * n / (1.0 - k.e * ce);
  pos = perifocal(k, a * (ce - k.e), a * se * rootb);
  vel = perifocal(k, -se * f, rootb * ce * f);
}

// ---- SGP4 drag terms ----

double computecc2(const Keplerianelts& k) {
  const GeoConstRecord& g = current();
  const double radius = g.radius;
  const double a = k.a, e = k.e;
  // Perigee height above the surface, in the radius's units (km), with a in Earth radii.
  const double hp = (a * (1.0 - e) - 1.0) * radius;
  double sstar = 78.0;
  // s* is 78 by default, 20 at or below 98, and hp - 78 between 98 and 156. For example, hp = 120
  // gives s* = 42 and q0ms = 78 / radius.
  if (hp <= 98.0)
    sstar = 20.0;
  else if (hp < 156.0)
    sstar = hp - 78.0;
  const double s = 1.0 + sstar / radius;
  const double q0ms = (120.0 - sstar) / radius;
  const double xi = 1.0 / (a - s);
  const double eta = a * e * xi;
  const double eta2 = eta * eta;
  // The abs keeps the -4.5 power real when eta >= 1.
  const double psisq = std::abs(1.0 - eta2);
  const double f = std::pow(psisq, -4.5);
  const double n = a2n(a, g.ke);
  const double c = std::cos(k.incli);
  const double q4 = q0ms * q0ms * q0ms * q0ms;
  const double xi4 = xi * xi * xi * xi;
  return n * q4 * xi4 * f *
         (a * psisq * (1.0 + 1.5 * eta2 + e * eta * (4.0 + eta2)) +
          0.75 * g.j2half * xi * (3.0 * c * c - 1.0) * (8.0 + 24.0 * eta2 + 3.0 * eta2 * eta2));
}

// Converts to Keplerian form, with the current ke, only to get a, e and incli for C2. Then ndot =
// 1.5 n C2 B*.
double bstar2ndot(double bstar, const Equinoctialelts& q) {
  Keplerianelts k;
  eqnx2kep(k, q);
  const double c2 = computecc2(k);
  if (eqr(c2, 0.0)) return 0.0;
  return 1.5 * q.n * c2 * bstar;
}

double ndot2bstar(double ndot, const Equinoctialelts& q) {
  Keplerianelts k;
  eqnx2kep(k, q);
  const double c2 = computecc2(k);
  // The tolerant zero test avoids dividing by C2. Otherwise this exactly inverts bstar2ndot.
  if (eqr(c2, 0.0)) return 0.0;
  return ndot / (1.5 * q.n * c2);
}

void initialdrag(double a, double e, double& ndot, double& bstar) {
  ndot = 0.0;
  bstar = 0.0;
  // Eccentricities above 0.5 leave both outputs at zero.
  if (e > 0.5) return;
  const double hp = (a * (1.0 - e) - 1.0) * current().radius;
  double table = 0.0;
  // Bands by perigee height in km; hp = 250 falls in the second band. Above 800 km, both B* and
  // ndot stay zero.
  if (hp <= 200.0) {
    bstar = 0.01;
    table = 3.6361026e-8;
  } else if (hp <= 300.0) {
    bstar = 0.001;
    table = 4.5451283e-9;
  } else if (hp <= 500.0) {
    bstar = 0.0001;
    table = 3.0300855e-10;
  } else if (hp <= 800.0) {
    bstar = 0.00001;
    table = 9.0902565e-11;
  }
  // The table values are in rad/min^2 and are converted to rev/day^2.
  ndot = table * kRadPerMin2ToRevPerDay2;
}

// ---- small helpers ----

bool containsnan(const std::array<double, 6>& w) {
  for (double x : w)
    if (std::isnan(x)) return true;
  return false;
}
// Checks the six words in a fixed order; any NaN among them gives true.
bool containsnan(const Keplerianelts& k) { return containsnan(std::array<double, 6>{k.a, k.e, k.incli, k.ma, k.node, k.omega}); }
bool containsnan(const Classicalelts& c) { return containsnan(std::array<double, 6>{c.n, c.e, c.incli, c.ma, c.node, c.omega}); }
bool containsnan(const Equinoctialelts& q) { return containsnan(std::array<double, 6>{q.af, q.ag, q.chi, q.psi, q.meanlon, q.n}); }

double getalpha(const Vec3& pos, const Vec3& vel, double mu) {
  const double v = norm(vel);
  // By vis-viva this equals mu / a. It is positive for a bound orbit, zero for a parabola and
  // negative for a hyperbola.
  return 2.0 * mu / norm(pos) - v * v;
}

double atan2_0(double y, double x) {
  // Circular or equatorial cases then get angle 0, where atan2 would return a sign-dependent value
  // for signed zeros.
  if (!neqr(y, 0.0) && !neqr(x, 0.0)) return 0.0;
  return std::atan2(y, x);
}

// ---- position and velocity to elements ----

void pv2drvdelts(Derivedelts& d, const Posvelelts& pv, double mu) {
  // Resets the output so that fields not set below read as zero.
  d = Derivedelts{};
  const Vec3& pos = pv.pos;
  const Vec3& vel = pv.vel;
  d.r = norm(pos);
  d.vsq = dot(vel, vel);
  d.rdot = dot(pos, vel) / d.r;
  const Vec3 h = crossv(pos, vel);
  d.hmag = norm(h);
  d.alpha = 2.0 * mu / d.r - d.vsq;
  // With alpha = mu / a, r rdot sqrt(alpha) / mu equals r rdot / sqrt(mu a), which is e sin E. The
  // next line gives e cos E = 1 - r / a.
  d.esine = d.r * d.rdot * std::sqrt(std::abs(d.alpha)) / mu;
  d.ecose = 1.0 - d.r * d.alpha / mu;
  d.what = scaled(h, 1.0 / d.hmag);
  const double wx = d.what[0], wy = d.what[1], wz = d.what[2];
  // With W = (sin i sin node, -sin i cos node, cos i), chi = tan(i/2) sin node and psi = tan(i/2)
  // cos node. These match angles2eqnx.
  d.chi = wx / (1.0 + wz);
  d.psi = -wy / (1.0 + wz);
  // Eccentricity vector, (v x h) / mu - r / |r|.
  d.evec = added(scaled(crossv(vel, h), 1.0 / mu), scaled(pos, -1.0 / d.r));
  d.rhat = scaled(pos, 1.0 / d.r);
  // T lies in the plane, perpendicular to the radius and ahead of it.
  d.that = crossv(d.what, d.rhat);
  d.fhat = {wz - d.psi * wy, d.psi * wx, -wx};
  d.ghat = {-d.chi * wy, wz + d.chi * wx, -wy};
  // For an orbit normal along z the node line is undefined, so the x and y axes stand in for it.
  if (!neqr(wx, 0.0) && !neqr(wy, 0.0)) {
    d.nhat = {1.0, 0.0, 0.0};
    d.mhat = {0.0, 1.0, 0.0};
  } else {
    const double s = std::sqrt(wx * wx + wy * wy);
    d.nhat = {-wy / s, wx / s, 0.0};
    d.mhat = {-wx * wz / s, -wy * wz / s, s};
  }
}

void pv2eqnx(Equinoctialelts& out, const Posvelelts& pvkm, std::optional<double> mu) {
  const double m = mu.value_or(current().mu);
  Derivedelts d;
  pv2drvdelts(d, pvkm, m);
  out.af = dot(d.evec, d.fhat);
  out.ag = dot(d.evec, d.ghat);
  out.chi = d.chi;
  out.psi = d.psi;
  // Since r = cos L f + sin L g and T = -sin L f + cos L g, -T.f is sin L. The true anomaly on the
  // next line follows the same scheme with evec.
  const double truelon = atan2_0(-dot(d.that, d.fhat), dot(d.rhat, d.fhat));
  const double nu = atan2_0(-dot(d.that, d.evec), dot(d.rhat, d.evec));
  const double e = norm(d.evec);
  // tan(E/2) = sqrt((1 - e) / (1 + e)) tan(nu / 2); the abs keeps the root real for e >= 1.
  const double halfe = std::atan(std::tan(nu / 2.0) * std::sqrt(std::abs((1.0 - e) / (1.0 + e))));
  const double g = truelon - nu;
  // Mean longitude = varpi + E - e sin E, where g is varpi. The unbound branch reverses the signs
  // and folds g once by oncepi.
  if (e < 1.0)
    out.meanlon = g + 2.0 * halfe - d.esine;
  else
    out.meanlon = d.esine - 2.0 * halfe + oncepi(g);
  const double absalpha = std::abs(d.alpha);
  // sqrt(alpha^3) / mu = sqrt(mu / a^3) in rad/s; the factor 60 makes it rad/min.
  out.n = std::sqrt(absalpha * absalpha * absalpha / (m * m)) * 60.0;
}

void pv2kep(Keplerianelts& out, const Posvelelts& pvkm, std::optional<double> mu, std::optional<double> ke) {
  Equinoctialelts q;
  pv2eqnx(q, pvkm, mu);
  if (mu && !ke) {
    // The semi-major axis must come from the same gravitational parameter as
    // the mean motion: ke = 60 sqrt(mu / R^3) in Earth radii of the current
    // model.
    const double r = current().radius;
    ke = 60.0 * std::sqrt(*mu / (r * r * r));
  }
  // Without ke, n2a falls back to the current record's ke.
  eqnx2kep(out, q, ke);
}

// ---- between element sets ----

namespace {
// Everything of eqnx2kep but the semi-major axis.
void eqnx2angles(double& e, double& incli, double& ma, double& node, double& omega, const Equinoctialelts& q) {
  // Inverts chi^2 + psi^2 = tan^2(i/2).
  incli = 2.0 * std::atan(std::sqrt(q.chi * q.chi + q.psi * q.psi));
  node = atan2_0(q.chi, q.psi);
  const double varpi = atan2_0(q.ag, q.af);
  e = std::sqrt(q.af * q.af + q.ag * q.ag);
  // omega and ma are left unreduced and may be negative.
  omega = varpi - node;
  const double varpim = (e >= 1.0) ? oncepi(varpi) : varpi;
  ma = q.meanlon - varpim;
}

// Everything of kep2eqnx but the mean motion.
void angles2eqnx(Equinoctialelts& q, double e, double incli, double ma, double node, double omega) {
  const double varpi = node + omega;
  q.af = e * std::cos(varpi);
  q.ag = e * std::sin(varpi);
  const double t = std::tan(incli / 2.0);
  q.chi = t * std::sin(node);
  q.psi = t * std::cos(node);
  q.meanlon = (e < 1.0) ? ma + varpi : ma + oncepi(std::fmod(varpi, kTwoPi));
}
}  // namespace

void eqnx2kep(Keplerianelts& out, const Equinoctialelts& q, std::optional<double> ke) {
  eqnx2angles(out.e, out.incli, out.ma, out.node, out.omega, q);
  // a comes from n alone, with ke defaulting to the current record's.
  out.a = n2a(q.n, ke);
}

void eqnx2class(Classicalelts& out, const Equinoctialelts& q) {
  eqnx2angles(out.e, out.incli, out.ma, out.node, out.omega, q);
  // Classical elements carry n directly, so no ke is involved.
  out.n = q.n;
}

void kep2eqnx(Equinoctialelts& out, const Keplerianelts& k, std::optional<double> ke) {
  angles2eqnx(out, k.e, k.incli, k.ma, k.node, k.omega);
  out.n = a2n(k.a, ke);
}

void class2eqnx(Equinoctialelts& out, const Classicalelts& c) {
  angles2eqnx(out, c.e, c.incli, c.ma, c.node, c.omega);
  out.n = c.n;
}

// ---- elements to position and velocity ----

void eqnx2pv(Posvelelts& out, const Equinoctialelts& q, std::optional<double> mu, std::optional<double> ke) {
  const double af = q.af, ag = q.ag, chi = q.chi, psi = q.psi, lon = q.meanlon;
  // Eccentric longitude by Halley steps.
  double ef = lon;
  // Halley's method on L = F + ag cos F - af sin F. Here f is the residual, d the derivative and g
  // the second derivative. It starts at F = L, so af = ag = 0 gives f = 0 and stops at once. It
  // runs at most 25 steps, and a step at or below 1e-12 is not applied.
  for (int i = 0; i < 25; ++i) {
    const double sf = std::sin(ef), cf = std::cos(ef);
    const double f = lon - ef + af * sf - ag * cf;
    const double d = 1.0 - ag * sf - af * cf;
    const double g = af * sf - ag * cf;
    const double step = f / (d + 0.5 * f * g / d);
    if (std::abs(step) <= 1e-12) break;
    ef += step;
  }
  double a = 0.0, gm = 1.0;
  // n in rad/min becomes rad/s, so a is in km. Without mu, gm = 1 and a is canonical.
  if (mu) {
    const double nsec = q.n / 60.0;
    gm = *mu;
    a = cubert(gm / (nsec * nsec));
  } else {
    a = n2a(q.n, ke);
  }
  const double s = 1.0 + chi * chi + psi * psi;
  const Vec3 fv{1.0 - 2.0 * chi * chi / s, 2.0 * chi * psi / s, -2.0 * chi / s};
  const Vec3 gv{2.0 * chi * psi / s, 1.0 - 2.0 * psi * psi / s, 2.0 * psi / s};
  const double sf = std::sin(ef), cf = std::cos(ef);
  // r = a (1 - ag sin F - af cos F).
  const double r = a * (1.0 - ag * sf - af * cf);
  const double b = 1.0 + std::sqrt(1.0 - af * af - ag * ag);
  const double esine = af * sf - ag * cf;
  // xr and yr are the f and g components of the unit radius vector, so radial has length 1.
  const double xr = (a / r) * (cf - af + ag * esine / b);
  const double yr = (a / r) * (sf - ag - af * esine / b);
  const Vec3 radial = added(scaled(fv, xr), scaled(gv, yr));
  // Radial turned 90 degrees in the plane, giving the in-track unit vector.
  const Vec3 intrack = added(scaled(gv, xr), scaled(fv, -yr));
  out.pos = scaled(radial, r);
  // Angular momentum sqrt(a (1 - e^2) gm) over r along track, plus rdot = sqrt(gm a) e sin E / r
  // along the radius.
  out.vel = added(scaled(intrack, std::sqrt((1.0 - af * af - ag * ag) * a * gm) / r),
                  scaled(radial, std::sqrt(gm * a) * esine / r));
  if (mu) {
    const double p[3] = {out.pos[0], out.pos[1], out.pos[2]};
    const double v[3] = {out.vel[0], out.vel[1], out.vel[2]};
    // Brings the km state to canonical units, so both branches return the same units.
    out.pos = tocanonicalpos(p);
    out.vel = tocanonicalvel(v);
  }
}

void kep2pv(Posvelelts& out, const Keplerianelts& k, std::optional<double> ke) {
  Equinoctialelts q;
  // a goes to n and back with the same ke, so eqnx2pv recovers a.
  kep2eqnx(q, k, ke);
  eqnx2pv(out, q, std::nullopt, ke);
}

// ---- local frames ----

void kep2uvw(Uvwelts& out, const Keplerianelts& k) {
  // Argument of latitude, true anomaly plus omega.
  const double u = trueanomfrome(finde(k), k.e) + k.omega;
  const double cu = std::cos(u), su = std::sin(u);
  const double cn = std::cos(k.node), sn = std::sin(k.node);
  const double ci = std::cos(k.incli), si = std::sin(k.incli);
  out.u = {cu * cn - su * sn * ci, cu * sn + su * cn * ci, su * si};
  out.v = {-su * cn - cu * sn * ci, cu * cn * ci - su * sn, cu * si};
  out.w = {sn * si, -cn * si, ci};
}

double kep2ubar3(const Keplerianelts& k) {
  // The same as the third component of u in kep2uvw.
  return std::sin(trueanomfrome(finde(k), k.e) + k.omega) * std::sin(k.incli);
}

Rows3 pv2uvvw(const Posvelelts& pv) {
  // These rows are zero when pos and vel are parallel.
  const Vec3 w = crossv(pv.pos, pv.vel);
  return {crossv(pv.vel, w), pv.vel, w};
}

Rows3 pv2uuvw(const Posvelelts& pv) {
  const Vec3 w = crossv(pv.pos, pv.vel);
  return {pv.pos, crossv(w, pv.pos), w};
}

// ---- derived terms ----

void getderivedterms(Derivedterms& t, const Keplerianelts& k, std::optional<double> semilatus) {
  t = Derivedterms{};
  const double e = k.e;
  t.cosnode = std::cos(k.node);
  t.cosincli = std::cos(k.incli);
  t.cosomega = std::cos(k.omega);
  t.esq = e * e;
  t.betasq = 1.0 - e * e;
  // For example, a = 2 and e = 0.5 give p = 1.5.
  t.semilatus = semilatus.value_or(k.a * (1.0 - e * e));
  t.semilatussq = t.semilatus * t.semilatus;
  t.rperigee = k.a * (1.0 - e);
  t.sqrta = sqrtpos(k.a);
  t.beta = sqrtpos(t.betasq);
  t.betabis = t.beta;
  t.sqrtsemilatus = sqrtpos(t.semilatus);
  t.sinincli = std::sin(k.incli);
  t.sinomega = std::sin(k.omega);
  t.sinnode = std::sin(k.node);
  // Only this sum is reduced; the separate angles are not stored.
  t.omegama = mod2pi(k.omega + k.ma);
}

void pv2derivedterms(const Posvelelts& pv, Derivedterms& t) {
  const Vec3& pos = pv.pos;
  const Vec3& vel = pv.vel;
  const double r = norm(pos);
  const double rdot = dot(pos, vel) / r;
  const Vec3 h = crossv(pos, vel);
  const double hmag = norm(h);
  // In canonical units (mu = 1), h^2 / r - 1 = e cos nu and h rdot = e sin nu. A circular orbit
  // gives atan2(0, 0) = 0.
  const double ecosnu = hmag * hmag / r - 1.0;
  const double esinnu = hmag * rdot;
  const double nu = std::atan2(esinnu, ecosnu);
  const Vec3 w = scaled(h, 1.0 / hmag);
  // s is sin i; below 1e-12 there is no usable node line.
  const double s = std::sqrt(w[0] * w[0] + w[1] * w[1]);
  const Vec3 rhat = scaled(pos, 1.0 / r);
  double omega = 0.0;
  if (s < 1e-12) {
    const Vec3 wr = crossv(w, rhat);
    // For a near-equatorial orbit, the angle is taken from rhat and W x rhat instead of a node
    // line, and then nu is subtracted.
    omega = mod2pi(std::atan2(rhat[1] - wr[0], rhat[0] + wr[1]) - nu);
  } else {
    const Vec3 n{-w[1] / s, w[0] / s, 0.0};
    const Vec3 evec = added(crossv(vel, h), scaled(rhat, -1.0));
    // Angle from the node direction n to evec, measured about W; evec here uses mu = 1.
    omega = std::atan2(dot(evec, crossv(w, n)), dot(evec, n));
    if (omega < 0.0) omega += kTwoPi;
  }
  // Only these four fields are written; the rest of t keeps its values.
  t.r = r;
  t.rdot = rdot;
  t.trueanom = mod2pi(nu);
  t.arglat = mod2pi(t.trueanom + omega);
}

}  // namespace corvane
