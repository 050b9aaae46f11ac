// The SGP (PPT3) theory: set-up words against the SDP4 lunar-solar terms,
// the zonal periodic terms against the independent Brouwer-Lyddane
// osculating-to-mean conversion, the Kepler solver, the critical-inclination
// factor, resonance bands, the resonance steps and the propagation limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>
#include <algorithm>
#include <string>

#include "ElsetConversion.hpp"
#include "Ppt3Processing.hpp"
#include "Sgp4Processing.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "records_testing.hpp"
#include "tessaly.h"
#include "tessaly_internal.hpp"

namespace {

using namespace pelorin;

// Two pi; angdiff wraps angle differences into one period of it.
constexpr double kTwoPiSgp = 6.283185307179586;
// Minutes per time unit of the theory. Rates per time unit are divided by it to give per-minute
// values, and time-unit spans are multiplied by it: a sidereal day of about 106.8 units gives
// 1436.068 minutes.
constexpr double kTu = 13.446893238333153;

// A near-Earth element set at 58.06 deg and 15.56 rev/day, used wherever a non-resonant orbit is
// wanted.
const char* const kLeo[2] = {"1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
                             "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"};
// A near-synchronous element set at 1.00778 rev/day and 3.85 deg; once set up it falls in the
// one-day resonance band (resflag 1).
const char* const kGeo[2] = {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
                             "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"};

// Builds the record from the two lines with the testing helper and sets ephtype to 3, so each test
// gets a record of this theory from either element set.
tessaly::Tlerecord sgprecord(const char* l1, const char* l2) {
  tessaly::Tlerecord rec = elsets_testing::record_of(l1, l2);
  rec.ephtype = 3;
  return rec;
}

// A type-3 satellite: the SGP4 set-up, then the SGP record (set up again
// here so that the object is complete whatever the set-up left).
Sgp4object sgpobject(const tessaly::Tlerecord& rec) {
  Sgp4object obj;
  // Starts non-zero so that a set-up which never writes err fails the check below.
  int32_t err = -1;
  inittlegp(rec, obj, err);
  initblockppt3(obj, err);
  EXPECT_EQ(err, 0);
  return obj;
}

// std::remainder reduces the difference to [-pi, pi], so angles on either side of the wrap compare
// as close: 6.2 against 0.1 gives about -0.183 rather than 6.1.
double angdiff(double x, double y) { return std::remainder(x - y, kTwoPiSgp); }

// ------------------------------------------------------------ set-up words

// Lunar-solar long-period words and secular rates from python-sgp4 2.x
// (twoline2rv, WGS-72) for the same element sets: se2 se3 si2 si3 sl2 sl3
// sl4 sgh2 sgh3 sgh4 sh2 sh3 ee2 e3 xi2 xi3 xl2 xl3 xl4 xgh2 xgh3 xgh4 xh2
// xh3 (dimensionless), dedt didt dmdt (per minute).
struct LsRef {
  const char* l1;
  const char* l2;
  // The 24 dimensionless words in the order listed above, then dedt, didt and dmdt per minute at
  // indices 24 to 26.
  double v[27];
};
const LsRef kLsRefs[] = {
    {"1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955",
     "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145",
     {-0.0015987639538454692, -0.00153282931273323, -0.0002752019370380065, 0.0014122539674911155,
      -0.009737328456846177, 0.009584139594896882, 0.00040411478607560463, 0.010093216883317487,
      -0.010311258330380229, -0.00016982906393321953, -0.0014365716653984694, -0.0002604666666758885,
      9.631690304301912e-05, -0.00032598115998078007, -0.00025508069837744233, 6.513825317331501e-05,
      -0.0018622128725082475, -0.0005873201141187934, 0.00021274281756091944, 0.0020695637865220957,
      0.000624687481354566, -8.940507699742322e-05, -5.956657020046153e-05, -0.0002660535481998594,
      -5.739257257133675e-10, -2.669482583785804e-08, -6.045613838814654e-08}},
    {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
     "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656",
     {0.002501941522642427, 0.001007241988530131, -0.0011105699174389213, 2.7357459043652322e-05,
      0.004083492666433326, -0.0021191158730878203, 0.00028883025414443435, -0.001261915509700673,
      0.0024557462815410934, -7.471990261373487e-05, 0.000945803727082508, -0.003970223690619602,
      -0.00010934280539374914, -0.0004408046133189363, 0.00011424082985422759, 0.0001200089628145214,
      -0.0007862643771994418, -0.0004559423560477026, 0.00015205224896677633, 0.00045492024438304233,
      -2.4648151078814794e-05, -3.933566193974774e-05, -0.0006438340814881557, 0.00030794292793485343,
      -2.8885476234610693e-08, -9.78410826921414e-09, 9.270786742526957e-08}},
    {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
     "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119",
     {3.9356746776794856e-05, 3.101303936461676e-05, -0.0010026898759518455, -0.001074034874056818,
      0.010123798417622539, -0.01636988036208676, 0.0004778128024756263, -0.010959431982886453,
      0.015437893570652108, -0.00020477556587478876, 0.0011707232696724808, -0.0010861896708392826,
      -5.176143424004454e-07, -7.726902954388469e-06, -2.998211222471678e-05, 0.0002707830507803569,
      -0.002963865666279181, 0.0007064676449673904, 0.000251540516130301, 0.0029155761060249835,
      -0.00041891469282549586, -0.00010780236792346385, -0.00030650195139113806, -3.7816677741546964e-05,
      9.92869738967999e-11, 3.031124826307237e-08, -1.325603345647047e-07}},
    {"1 26975U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809",
     "2 26975  68.4714 236.1303 5602877 123.7484 302.5767  2.05657553 67521",
     {0.0022549106272547657, -0.00022803866191921398, 0.0006537866741737033, 0.003149325116495459,
      0.009242202107515467, -0.0033126312367337952, 0.0002656187161612142, -0.003389917058224666,
      0.0016544223009628092, -8.31092648149959e-05, -0.0009721139826924783, -0.0029192374033791585,
      -0.0002551224465045186, -0.00022670219974252632, 0.0003177266725877303, -0.00041936052904049254,
      -0.0014354891583491407, -0.0009317921317488605, 0.0001398327307491264, 0.0005870668970927607,
      0.0003411079917116629, -4.375217084695076e-05, -0.00029391579701352886, 0.0004419605173894491,
      -3.9711520526161194e-08, 9.97844733613235e-10, 2.7739962687522893e-09}},
};

TEST(SgpSetup, LunarSolarTermsAgreeWithSdp4) {
  // Same equations with this theory's own lunar and solar orbit constants
  // and the Kozai instead of the Brouwer mean motion: agreement to a few
  // parts in a thousand of the largest term; a wrong sign or index is 100 %.
  const int words[24] = {30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 60,
                         59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48};
  // The words table maps the reference order to block indices: se2 to sh3 go to w[30] down to
  // w[20], and ee2 to xh3 go to w[60] down to w[48].
  for (const LsRef& ref : kLsRefs) {
    tessaly::Tlerecord rec = sgprecord(ref.l1, ref.l2);
    rec.ndot = 0.0;
    const Sgp4object obj = sgpobject(rec);
    const Ppt3data& d = *obj.sgprec;
    // scale is the largest magnitude among the 24 words. The tolerance adds 0.5 % of it to 0.5 %
    // of the word itself, so for the first set (scale about 0.0103) a word near zero may differ by
    // about 5.2e-5.
    double scale = 0.0;
    for (int k = 0; k < 24; ++k) scale = std::max(scale, std::fabs(ref.v[k]));
    for (int k = 0; k < 24; ++k) {
      EXPECT_NEAR(d.block.w[words[k]], ref.v[k], 5e-3 * scale + 5e-3 * std::fabs(ref.v[k]))
          << rec.satnum << " word " << words[k];
    }
    // The stored rates are per time unit; dividing by kTu gives the per-minute values of the
    // reference.
    const double rates[3] = {d.secrec.edot / kTu, d.secrec.idot / kTu, d.parms.mdotls / kTu};
    for (int k = 0; k < 3; ++k) {
      // The 1e-11 floor keeps the check usable for rates near 1e-10, such as the geostationary
      // dedt, where 1 % alone would be about 1e-12.
      EXPECT_NEAR(rates[k], ref.v[24 + k], 1e-2 * std::fabs(ref.v[24 + k]) + 1e-11) << rec.satnum << " rate " << k;
    }
  }
}

TEST(SgpSetup, EpochWordCountsFromJ2000) {
  tessaly::Tlerecord rec = sgprecord(kLeo[0], kLeo[1]);
  // The expected offsets put zero at day 1.5 of 2000: day 365.0 of 1999 lies 1.5 days before it,
  // and day 2.0 of 2000 lies half a day after.
  for (const auto& [yr, day, days] : {std::tuple{1999, 365.0, -1.5}, std::tuple{2000, 1.5, 0.0},
                                       std::tuple{2000, 2.0, 0.5}}) {
    rec.epochyr = yr;
    rec.epochdays = day;
    const Sgp4object obj = sgpobject(rec);
    const double w5 = obj.sgprec->parms.epoch;
    // The epoch word is in time units; multiplying by kTu gives minutes, and dividing by 1440
    // gives days.
    EXPECT_NEAR(w5 * kTu / 1440.0, days, 1e-9);
    // The sign check requires the zero case to come out exactly zero, which the 1e-9 tolerance
    // alone would not demand.
    EXPECT_EQ(w5 > 0.0 ? 1 : (w5 < 0.0 ? -1 : 0), days > 0.0 ? 1 : (days < 0.0 ? -1 : 0));
  }
}

TEST(SgpSetup, NonPositiveMeanMotionGivesNineAndWritesOnlyTwoWords) {
  Sgp4object obj;
  obj.epoch = 20000.25;
  // An infinite first element, the semi-major axis, is expected to leave a mean motion of zero and
  // the GP_ERR_NNEGATIVE code.
  obj.meankep = {std::numeric_limits<double>::infinity(), 0.01, 1.0, 0.0, 0.0, 0.0};
  // ndot is non-zero, so a zero parms.ndot afterwards shows that the set-up stopped before copying
  // it.
  obj.ndot = 1e-8;
  int32_t err = 0;
  initblockppt3(obj, err);
  EXPECT_EQ(err, GP_ERR_NNEGATIVE);
  const Ppt3data& d = *obj.sgprec;
  EXPECT_EQ(d.parms.n, 0.0);
  // Besides n, only the epoch is written; it is non-zero because obj.epoch is.
  EXPECT_NE(d.parms.epoch, 0.0);
  EXPECT_EQ(d.parms.cosi, 0.0);
  EXPECT_EQ(d.parms.ndot, 0.0);
  EXPECT_EQ(d.secrec.a, 0.0);
  EXPECT_EQ(d.block.w[5], 0.0);
}

TEST(SgpSetup, CriticalInclinationFactor) {
  // At c = 0 the factor is exactly zero, the limit of (1 - e^(-100 c^2)) / c, where the closed
  // form would divide zero by zero.
  EXPECT_EQ(ppt3critfactor(0.0), 0.0);
  for (double c : {-4.0, -1.0, -0.3, -0.1, -0.01, 1e-4, 0.05, 0.1, 0.7, 1.0}) {
    // expm1 keeps full precision when 100 c^2 is tiny. At c = 1e-4 the exponent is 1e-6, and 1 -
    // exp would lose about six digits.
    const double closed = -std::expm1(-100.0 * c * c) / c;
    EXPECT_NEAR(ppt3critfactor(c), closed, 1e-12 * std::fabs(closed)) << c;
  }
  // At c = 0.1 the exponent is exactly -1, so the factor is (1 - 1/e) times 10, about 6.32.
  EXPECT_NEAR(ppt3critfactor(0.1), (1.0 - std::exp(-1.0)) / 0.1, 1e-12);
  // At the critical inclination every zonal word stays finite.
  tessaly::Tlerecord rec = sgprecord(kLeo[0], kLeo[1]);
  // cos^2 i = 0.2 makes 1 - 5 cos^2 i vanish, the critical inclination of about 63.43 deg; the
  // constant converts radians to degrees.
  rec.incli = std::acos(std::sqrt(0.2)) * 57.29577951308232;
  rec.eccen = 0.05;
  const Sgp4object obj = sgpobject(rec);
  EXPECT_NEAR(obj.sgprec->block.w[5], 0.0, 1e-15);
  for (int k = 1; k <= 40; ++k) EXPECT_TRUE(std::isfinite(obj.sgprec->block.w[k])) << k;
  Posveltime pvt;
  int32_t err = -1;
  // obj is const here, while propppt3 takes a non-const object; the cast lets the set-up result be
  // propagated once.
  propppt3(const_cast<Sgp4object&>(obj), 1000.0, err, &pvt, nullptr, nullptr);
  EXPECT_EQ(err, 0);
}

TEST(SgpSetup, GreenwichAngleOfTheTheory) {
  // Time zero of the theory gives a Greenwich angle of 280.4603 deg.
  EXPECT_NEAR(wetc(0.0) * 57.29577951308232, 280.4603, 1e-4);
  EXPECT_EQ(wetc(23.59579281353903), 0.0);
  // One sidereal day later the angle is back (to the rate's precision).
  const double sidereal = kTwoPiSgp / 0.058833782030058124;
  EXPECT_NEAR(angdiff(wetc(100.0 + sidereal), wetc(100.0)), 0.0, 1e-12);
  EXPECT_NEAR(sidereal * kTu, 1436.068, 1e-3);
}

// Resonance kind by mean motion (rad/TU) and eccentricity.
TEST(SgpSetup, ResonanceBands) {
  // The band limits: 0.8 and 1.2 rev/day (exclusive), 36/19 and 36/17
  // rev/day (inclusive, with e > 0.5).
  const double lo1 = 0.04693851223461522, hi1 = 0.07040776835192282;
  const double lo2 = 0.11117016055566761, hi2 = 0.12424900297398146;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double n, e;
    // The expected resflag: 0 for none, 1 for the one-day band, 2 for the band near two rev/day.
    int flag;
  } cases[] = {
      {lo1, 0.01, 0}, {std::nextafter(lo1, inf), 0.01, 1}, {0.0587, 0.01, 1}, {std::nextafter(hi1, 0.0), 0.01, 1},
      {hi1, 0.01, 0}, {lo2, 0.51, 2}, {hi2, 0.51, 2}, {0.118, 0.5, 0}, {0.118, 0.7, 2}, {0.118, 0.66, 2},
      {0.118, 0.72, 2}, {std::nextafter(hi2, inf), 0.7, 0}, {std::nextafter(lo2, 0.0), 0.7, 0}, {0.88, 0.7, 0},
  };
  for (const Case& c : cases) {
    // The band is chosen from rec.parms.n set below, not from the a of this element set, which is
    // zero.
    corvane::Keplerianelts kep{0, c.e, 1.1, 0.3, 0.2, 0.1};
    Ppt3data rec;
    rec.parms.n = c.n;
    rec.parms.cosi = std::cos(kep.incli);
    rec.parms.sini = std::sin(kep.incli);
    rec.parms.epoch = 2000.0;
    Secrecdata sec;
    // secrev fills sec, which ppt3init then takes as input.
    secrev(sec, kep, rec);
    Ppt3initblock blk;
    int32_t err = -1;
    ppt3init(kep, rec, sec, blk, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(blk.resflag, c.flag) << c.n << " rad/TU, e " << c.e;
    if (c.flag != 0) {
      // Both resonant bands write the same step words. 53.5439... TU is 720 minutes (53.544 times
      // 13.4469), and w[81] is its negative.
      EXPECT_EQ(blk.w[80], 1433.4781699666223);
      EXPECT_EQ(blk.w[81], -53.543966419506546);
      EXPECT_EQ(blk.w[82], 53.543966419506546);
    } else {
      for (int k = 41; k <= 82; ++k) {
        // Words 48 to 60 are the lunar-solar long-period words, written in every band; without
        // resonance the rest of 41 to 82 stays zero.
        if (k < 48 || k > 60) {
          EXPECT_EQ(blk.w[k], 0.0) << k;
        }
      }
    }
  }
}

TEST(SgpSetup, NoLunarSolarNodeRateNearTheEquator) {
  // The lunar-solar node terms switch off below sin i = sin 3 deg: the node
  // rate jumps there, and only there.
  tessaly::Tlerecord rec = sgprecord(kGeo[0], kGeo[1]);
  // Rebuilds the object at the given inclination in degrees and returns noderate scaled by
  // parms.n.
  auto rate = [&](double incdeg) {
    rec.incli = incdeg;
    const Sgp4object obj = sgpobject(rec);
    return obj.sgprec->secrec.noderate * obj.sgprec->parms.n;
  };
  // The change across 2.999 to 3.001 deg must exceed 100 times the smooth change over the 0.009
  // deg from 2.99 to 2.999.
  const double below = rate(2.999), above = rate(3.001), far = rate(2.99);
  EXPECT_GT(std::fabs(above - below), 100.0 * std::fabs(below - far));
  // The retrograde mirror: sin i equals sin 3 deg at 177 deg, and above 177 deg the terms are off.
  const double retro_off = rate(177.001), retro_on = rate(176.999), retro_far = rate(177.01);
  EXPECT_GT(std::fabs(retro_on - retro_off), 100.0 * std::fabs(retro_off - retro_far));
}


TEST(SgpSetup, GeostationaryResonanceHasTheKnownEquilibria) {
  // Longitude acceleration of the one-day resonance against the mean
  // longitude from Greenwich: stable points near 75 E and 105 W, unstable
  // ones near 162 E and 12 W, peak about 1.7e-3 deg/day^2 (published drift
  // figures of geostationary orbit).
  tessaly::Tlerecord rec = sgprecord(kGeo[0], kGeo[1]);
  // Near-zero inclination and eccentricity at 1.0027 rev/day, about one revolution per sidereal
  // day, so the longitude harmonics shape the acceleration.
  rec.incli = 0.05;
  rec.eccen = 0.0002;
  rec.mnmotn = 1.0027;
  const Sgp4object obj = sgpobject(rec);
  const Ppt3initblock& b = obj.sgprec->block;
  ASSERT_EQ(b.resflag, 1);
  const auto& w = b.w;
  // Sum of the three resonance harmonics in lambda, 2 lambda and 3 lambda, each with its amplitude
  // word and phase word.
  auto accel = [&](double lam) {
    return w[75] * std::sin(2.0 * lam - w[61]) + w[72] * std::sin(lam - w[47]) + w[69] * std::sin(3.0 * lam - w[45]);
  };
  // Converts rad per TU^2 to deg per day^2: 1440 / kTu is about 107.09 time units per day,
  // squared.
  const double toDegDay2 = 57.29577951308232 * (1440.0 / kTu) * (1440.0 / kTu);
  std::vector<double> stable, unstable;
  double peak = 0.0;
  // 3600 samples, one every 0.1 deg of longitude.
  for (int k = 0; k < 3600; ++k) {
    const double l0 = k * kTwoPiSgp / 3600.0, l1 = (k + 1) * kTwoPiSgp / 3600.0;
    peak = std::max(peak, std::fabs(accel(l0)) * toDegDay2);
    // A crossing from positive to negative acceleration is restoring, hence stable; the opposite
    // crossing is unstable.
    if (accel(l0) > 0.0 && accel(l1) <= 0.0) stable.push_back(l0 * 57.29577951308232);
    if (accel(l0) < 0.0 && accel(l1) >= 0.0) unstable.push_back(l0 * 57.29577951308232);
  }
  ASSERT_EQ(stable.size(), 2u);
  ASSERT_EQ(unstable.size(), 2u);
  EXPECT_NEAR(stable[0], 75.0, 3.0);
  // 255 deg east is 105 deg west, and 348 deg east is 12 deg west.
  EXPECT_NEAR(stable[1], 255.0, 3.0);
  EXPECT_NEAR(unstable[0], 162.0, 5.0);
  EXPECT_NEAR(unstable[1], 348.0, 5.0);
  EXPECT_NEAR(peak, 1.7e-3, 0.3e-3);
}

// ------------------------------------------------------ zonal periodic terms

TEST(SgpPeriodic, OsculatingStateReturnsTheMeanElements) {
  // With the lunar-solar long-period words cleared, the independent
  // first-order Brouwer-Lyddane conversion of the osculating state must give
  // back the theory's mean e, i, node and mean longitude to second order.
  struct Case {
    double incli, ecc, nrev;
  } cases[] = {{58.0, 0.003, 15.56}, {98.0, 0.053, 14.56}, {34.27, 0.186, 10.82}, {28.5, 0.0005, 15.9},
               {63.0, 0.02, 13.0}, {120.0, 0.01, 14.0}};
  for (const Case& c : cases) {
    tessaly::Tlerecord rec = sgprecord(kLeo[0], kLeo[1]);
    rec.incli = c.incli;
    rec.eccen = c.ecc;
    rec.mnmotn = c.nrev;
    Sgp4object obj = sgpobject(rec);
    // Clearing words 20 to 30 and 48 to 60 removes the lunar-solar long-period terms, leaving the
    // zonal ones that the Brouwer-Lyddane conversion models.
    for (int k = 20; k <= 30; ++k) obj.sgprec->block.w[k] = 0.0;
    for (int k = 48; k <= 60; ++k) obj.sgprec->block.w[k] = 0.0;
    double aratio0 = 0.0;
    for (double t : {0.0, 13.0, 37.0, 61.0, 1440.0}) {
      Pelorindata pd;
      int32_t err = -1;
      propppt3(obj, t, err, nullptr, &pd, nullptr);
      ASSERT_EQ(err, 0);
      corvane::Keplerianelts m;
      corvane::keposc2mean(m, pd.osckep);
      EXPECT_NEAR(m.e, pd.meankep.e, 1.5e-5) << c.incli << " " << t;
      EXPECT_NEAR(angdiff(m.incli, pd.meankep.incli), 0.0, 1e-5) << c.incli << " " << t;
      EXPECT_NEAR(angdiff(m.ma + m.omega + m.node, pd.meankep.ma + pd.meankep.omega + pd.meankep.node), 0.0, 1e-5)
          << c.incli << " " << t;
      EXPECT_NEAR(angdiff(m.node, pd.meankep.node), 0.0, 1e-5) << c.incli << " " << t;
      // The two mean semi-major axes differ by a constant definition offset.
      const double ratio = m.a / pd.meankep.a;
      // The ratio at epoch is the reference; later times may move from it by at most 2e-5.
      if (t == 0.0) aratio0 = ratio;
      EXPECT_NEAR(ratio, aratio0, 2e-5) << c.incli << " " << t;
    }
  }
}

// ------------------------------------------------------------ Kepler solver

TEST(SgpKepler, TrueAnomaly) {
  double c = 0, s = 0;
  for (double m : {0.0, 0.3, 2.0, 4.0, 6.2}) {
    // With e = 0 the true anomaly equals the mean anomaly, bit for bit.
    tru(m, 0.0, c, s);
    EXPECT_EQ(c, std::cos(m));
    EXPECT_EQ(s, std::sin(m));
  }
  for (double e : {0.1, 0.5, 0.95}) {
    for (double m : {0.01, 0.5, 1.5, 3.1, 4.0, 6.0}) {
      double ea = m;
      // Reference eccentric anomaly from 100 Newton steps starting at E = M, far more than
      // convergence needs even at e = 0.95.
      for (int k = 0; k < 100; ++k) ea -= (ea - e * std::sin(ea) - m) / (1.0 - e * std::cos(ea));
      // True anomaly from E by the half-angle formula; atan2 keeps the quadrant.
      const double v = 2.0 * std::atan2(std::sqrt(1 + e) * std::sin(ea / 2), std::sqrt(1 - e) * std::cos(ea / 2));
      tru(m, e, c, s);
      EXPECT_NEAR(angdiff(std::atan2(s, c), v), 0.0, 1e-7) << e << " " << m;
      // tru returns a cosine and a sine, which must stay on the unit circle.
      EXPECT_NEAR(c * c + s * s, 1.0, 1e-12);
    }
  }
}

// --------------------------------------------------------------- propagation

TEST(SgpPropagation, ResonanceStepsFromEpoch) {
  tessaly::Tlerecord rec = sgprecord(kGeo[0], kGeo[1]);
  Sgp4object obj = sgpobject(rec);
  const Ppt3initblock& b = obj.sgprec->block;
  ASSERT_EQ(b.resflag, 1);
  const double te = obj.sgprec->parms.epoch;
  int32_t err = -1;
  Posveltime pvt;
  propppt3(obj, 0.0, err, &pvt, nullptr, nullptr);
  EXPECT_EQ(err, 0);
  // At t = 0 the integrator stays at epoch, and the step word keeps its initial 720 minutes.
  EXPECT_EQ(b.w[76], te);  // no step
  EXPECT_EQ(b.w[78], 53.543966419506546);
  propppt3(obj, 100.0, err, &pvt, nullptr, nullptr);
  EXPECT_NEAR(b.w[78] * kTu, 100.0, 1e-6);  // one short step
  // w[77] holds half the square of the last step: 100 minutes is 7.437 TU, which gives about
  // 27.65.
  EXPECT_NEAR(b.w[77], 0.5 * b.w[78] * b.w[78], 1e-15);
  propppt3(obj, 2000.0, err, &pvt, nullptr, nullptr);
  // 2000 minutes take two full 720-minute steps and a 560-minute remainder.
  EXPECT_NEAR(b.w[78] * kTu, 560.0, 1e-6);  // 720, 720, then 560
  EXPECT_NEAR((b.w[76] - te) * kTu, 2000.0, 1e-6);
  // The steps restart from te, so -800 minutes is a step of -720 and then one of -80.
  propppt3(obj, -800.0, err, &pvt, nullptr, nullptr);
  EXPECT_NEAR(b.w[78] * kTu, -80.0, 1e-6);  // backwards: -720, then -80
  // Every call starts again from epoch: results do not depend on the order.
  Posveltime first, again;
  Sgp4object fresh = sgpobject(rec);
  propppt3(fresh, 5000.0, err, &first, nullptr, nullptr);
  propppt3(obj, 5000.0, err, &again, nullptr, nullptr);
  // memcmp demands identical bits, not merely close values.
  EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
}

TEST(SgpPropagation, TimeIsRoundedToTheMillisecond) {
  Sgp4object obj = sgpobject(sgprecord(kLeo[0], kLeo[1]));
  Pelorindata a, b;
  int32_t err = -1;
  propppt3(obj, 250.0, err, nullptr, &a, nullptr);
  // 1e-9 minutes is 6e-8 ms, far below the rounding, so both rounded times and all state derived
  // from them are equal.
  propppt3(obj, 250.0 + 1e-9, err, nullptr, &b, nullptr);
  EXPECT_EQ(std::memcmp(&a.pos, &b.pos, sizeof a.pos), 0);
  EXPECT_EQ(std::memcmp(&a.meankep, &b.meankep, sizeof a.meankep), 0);
  EXPECT_NE(a.ds50utc, b.ds50utc);  // the reported time is not rounded
}

TEST(SgpPropagation, InclinationDrivenBelowZeroIsReflected) {
  tessaly::Tlerecord rec = sgprecord(kLeo[0], kLeo[1]);
  // 0.5 deg is about 0.008727 rad.
  rec.incli = 0.5;
  Sgp4object down = sgpobject(rec), up = down;
  const double x = 1e-4;
  // idot is overwritten after set-up with opposite signs, so the two objects differ only in the
  // direction in which the inclination moves.
  down.sgprec->secrec.idot = -x;
  up.sgprec->secrec.idot = x;
  const double ibase = std::atan2(down.sgprec->parms.sini, down.sgprec->parms.cosi);
  // With ibase about 0.008727 rad and x = 1e-4 per TU, t is about 174.5 TU, or 2347 minutes; down
  // then reaches ibase - 2 ibase = -ibase.
  const double t = 2.0 * ibase / x * kTu;  // i = -ibase for `down`
  Pelorindata pdn, pup;
  int32_t err = -1;
  propppt3(down, t, err, nullptr, &pdn, nullptr);
  ASSERT_EQ(err, 0);
  propppt3(up, t, err, nullptr, &pup, nullptr);
  ASSERT_EQ(err, 0);
  // The reported inclination is reflected back to +ibase.
  EXPECT_NEAR(pdn.meankep.incli, ibase, 1e-6);
  EXPECT_NEAR(std::fabs(angdiff(pdn.meankep.node, pup.meankep.node)), 3.141592653589793, 1e-9);
  EXPECT_NEAR(std::fabs(angdiff(pdn.meankep.omega, pup.meankep.omega)), 3.141592653589793, 1e-9);
}

TEST(SgpPropagation, EccentricityLimitsAndCodes) {
  tessaly::Tlerecord rec = sgprecord(kLeo[0], kLeo[1]);
  // Zero e, ndot and edot keep the mean eccentricity exactly zero at every time.
  rec.eccen = 0.0;
  rec.ndot = 0.0;
  Sgp4object obj = sgpobject(rec);
  obj.sgprec->secrec.edot = 0.0;
  Pelorindata pd;
  Posveltime pvt;
  int32_t err = -1;
  propppt3(obj, 100.0, err, &pvt, &pd, nullptr);
  EXPECT_EQ(err, 0);  // e exactly 0 is accepted
  EXPECT_EQ(pd.meankep.e, 0.0);
  // edot is per time unit: 100 minutes is about 7.44 units, so e reaches about -7.4e-6.
  obj.sgprec->secrec.edot = -1e-6;
  propppt3(obj, 100.0, err, &pvt, &pd, nullptr);
  EXPECT_EQ(err, GP_ERR_ENEGATIVE);
  // An edot of 1 per time unit drives e to about 7.4 at 100 minutes.
  obj.sgprec->secrec.edot = 1.0;
  propppt3(obj, 100.0, err, &pvt, &pd, nullptr);
  EXPECT_EQ(err, GP_ERR_EHYPERPOLIC);
  // On this failure the mean elements and the position are reported as zero.
  EXPECT_EQ(pd.meankep.e, 0.0);
  EXPECT_EQ(pd.pos[0], 0.0);
}

TEST(SgpPropagation, OsculatingFailuresKeepTheMeanElements) {
  for (int code : {GP_ERR_E2TOOLARGE, GP_ERR_IUNDEFINED}) {
    Sgp4object obj = sgpobject(sgprecord(kLeo[0], kLeo[1]));
    if (code == GP_ERR_E2TOOLARGE) obj.sgprec->block.w[3] = obj.sgprec->block.w[13] = 2.0;  // e' beyond 1
    if (code == GP_ERR_IUNDEFINED) obj.sgprec->block.w[1] = 40.0;  // |cos i'| beyond 1
    Pelorindata pd;
    int32_t err = -1;
    propppt3(obj, 10.0, err, nullptr, &pd, nullptr);
    EXPECT_EQ(err, code);
    // Unlike the eccentricity failure, the mean a and n are still reported here; only the
    // position, velocity and geoconst are cleared.
    EXPECT_GT(pd.meankep.a, 1.0);
    EXPECT_GT(pd.n, 0.0);
    EXPECT_EQ(pd.pos[0], 0.0);
    EXPECT_EQ(pd.vel[2], 0.0);
    EXPECT_EQ(pd.geoconst, nullptr);
  }
}

TEST(SgpPropagation, DecayNonFiniteTimeAndSpanGiveTwoWithAMessage) {
  Sgp4object obj = sgpobject(sgprecord(kLeo[0], kLeo[1]));
  Pelorindata pd;
  Posveltime pvt;
  int32_t err = -1;
  char msg[513];
  // 1e5 minutes is about 7437 time units, long enough for this rate to drive the mean a below
  // zero.
  obj.sgprec->secrec.adot = -1e-3;  // the mean a reaches 0 within a few days
  propppt3(obj, 1e5, err, &pvt, &pd, nullptr);
  EXPECT_EQ(err, GP_ERR_ANEGATIVE);
  std::memset(msg, 0, sizeof msg);
  GetLastErrMsg(msg);
  // rfind with position 0 returns 0 only when the message starts with the given text.
  EXPECT_EQ(std::string(msg).rfind("propppt3: Mean semi-major axis is not positive", 0), 0u) << msg;
  EXPECT_EQ(pvt.pos[0], 0.0);
  for (double t : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    propppt3(obj, t, err, &pvt, &pd, nullptr);
    EXPECT_EQ(err, GP_ERR_FAILED);
    std::memset(msg, 0, sizeof msg);
    GetLastErrMsg(msg);
    EXPECT_EQ(std::string(msg).rfind("propppt3: Time is not a finite number.", 0), 0u) << msg;
  }
  Sgp4object geo = sgpobject(sgprecord(kGeo[0], kGeo[1]));
  // 1.5e9 minutes is refused as outside the span, while -1e9 minutes is accepted.
  propppt3(geo, 1.5e9, err, &pvt, &pd, nullptr);
  EXPECT_EQ(err, GP_ERR_FAILED);
  propppt3(geo, -1e9, err, &pvt, &pd, nullptr);
  EXPECT_NE(err, GP_ERR_FAILED);  // the limit itself is integrated
}

TEST(SgpPropagation, EquatorialEpochOrbitPropagates) {
  for (double ecc : {0.0, 0.01}) {
    tessaly::Tlerecord rec = sgprecord(kLeo[0], kLeo[1]);
    // Zero inclination at epoch: word 19 is expected to be zero, and propagation must still
    // succeed for a circular and a slightly eccentric orbit.
    rec.incli = 0.0;
    rec.eccen = ecc;
    Sgp4object obj = sgpobject(rec);
    EXPECT_EQ(obj.sgprec->block.w[19], 0.0);
    for (double t : {0.0, 100.0, 3000.0}) {
      Pelorindata pd;
      Posveltime pvt;
      int32_t err = -1;
      propppt3(obj, t, err, &pvt, &pd, nullptr);
      EXPECT_EQ(err, 0) << ecc << " " << t;
      EXPECT_TRUE(std::isfinite(pvt.pos[0]) && std::isfinite(pvt.vel[2]));
      EXPECT_NEAR(pvt.pos[2], 0.0, 50.0);  // lunar-solar terms tilt it slightly
    }
  }
}

TEST(SgpPropagation, ReepochModeReportsTheAdvancedMeanMotion) {
  tessaly::Tlerecord rec = sgprecord(kLeo[0], kLeo[1]);
  Sgp4object obj = sgpobject(rec);
  // A flag of 1, passed by pointer, asks propppt3 for the re-epoched mean motion.
  const int32_t flag = 1;
  Pelorindata normal, reep;
  int32_t err = -1;
  const double t = 2880.0;
  propppt3(obj, t, err, nullptr, &normal, nullptr);
  ASSERT_EQ(err, 0);
  propppt3(obj, t, err, nullptr, &reep, &flag);
  ASSERT_EQ(err, 0);
  const Ppt3parms& p = obj.sgprec->parms;
  // 2880 minutes is about 214.18 time units.
  const double dt = t / kTu;
  // The advanced Kozai mean motion is n + 2 ndot dt, divided by kTu to give a per-minute value;
  // reep.n is Brouwer, so it is converted to Kozai before the comparison.
  const double nre = (p.n + 2.0 * p.ndot * dt) / kTu;
  EXPECT_NEAR(corvane::brouwer2kozai(reep.meankep.e, reep.meankep.incli, reep.n), nre, 1e-12);
  EXPECT_NEAR(reep.meankep.a, corvane::n2a(reep.n), 1e-14);
  // The re-epoch flag changes what is reported, not the position.
  EXPECT_EQ(std::memcmp(&normal.pos, &reep.pos, sizeof normal.pos), 0);
  EXPECT_EQ(obj.sgprec->parms.n, p.n);  // the stored mean motion is untouched
}

}  // namespace
