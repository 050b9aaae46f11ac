// Messages of the propagator whose misspellings are its own (callers match
// them as written), for the paths no export reaches: a theory code the
// element-set store never hands over, and an SGP4-XP state that is not a
// number.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Sgp4Processing.hpp"
#include "XpSetup.hpp"
#include "hestal.h"
#include "pelorin_xp_testing.hpp"
#include "ulmeth.h"

using namespace pelorin;

namespace {

std::string lasterror() {
  char buf[513] = {};
  GetLastErrMsg(buf);
  return std::string(buf);
}

// A near-circular low orbit of element type 4.
Sgp4object xpsatellite(int32_t& err) {
  Keplerianelts k;
  k.a = corvane::n2a(6.283185307179586 / 95.0, egm96.ke);
  k.e = 0.001;
  k.incli = 0.9;
  k.ma = 1.0;
  k.node = 2.0;
  k.omega = 0.5;
  return xptest::makexp(k, 27000.25, 0.0, 0.0, err);
}

TEST(PelorinMessages, UnknownTheoryCode) {
  int32_t err = 0;
  Sgp4object obj = xpsatellite(err);
  ASSERT_EQ(err, 0) << lasterror();
  obj.theory = 99;
  Sgp4UpdateFk5(obj, 10.0, err);
  EXPECT_EQ(err, 99);
  EXPECT_EQ(lasterror(), "Sgp4Update: Error - Uknown GP element type");
}

// Lunar-solar periodic terms that are not numbers: the elements stay valid,
// the state built from them does not.
void nanperiodics(Xprates& z, const Keplerianelts&, double, const Lsdata&, double) {
  for (double& w : z) w = std::numeric_limits<double>::quiet_NaN();
}

TEST(PelorinMessages, XpStateNotANumber) {
  int32_t err = 0;
  Sgp4object obj = xpsatellite(err);
  ASSERT_EQ(err, 0) << lasterror();
  Xpmodels poisoned = xpforcemodels();
  poisoned.lsper = nanperiodics;
  PropSgp4XP(obj, 10.0, err, nullptr, nullptr, poisoned);
  EXPECT_EQ(err, 2);
  EXPECT_EQ(lasterror(), "PropSgp4XP: Error - postion/velocity is not valid - NaN");
}

}  // namespace
