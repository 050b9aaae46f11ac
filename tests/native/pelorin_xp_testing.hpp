// Set-up shared by the SGP4-XP native tests: a satellite object of element
// type 4 built straight from mean elements, without the element-set store.
#pragma once

#include <cstdint>

#include "ElsetConversion.hpp"
#include "Sgp4Processing.hpp"
#include "XpIntegrator.hpp"
#include "XpSetup.hpp"
#include "ulmeth.h"

namespace pelorin::xptest {

// The satellite of mean elements k at epoch (days since 1950) with the drag
// and radiation coefficients bterm and agom, set up with the given force
// models; err is the set-up's error code.
inline Sgp4object makexp(const Keplerianelts& k, double epoch, double bterm, double agom, int32_t& err,
                         const Xpmodels& models = xpforcemodels()) {
  Sgp4object obj;
  obj.theory = THEORY_XP;
  obj.geoconst = &egm96;
  obj.epoch = epoch;
  obj.meankep = k;
  obj.xpbterm = bterm;
  obj.xpagom = agom;
  obj.xpn = corvane::a2n(k.a, egm96.ke);
  obj.xprec.create();
  corvane::Derivedterms dt;
  corvane::getderivedterms(dt, k);
  fillinitblock(dt, obj, err);
  if (err == 0) xpinit(obj, err, models);
  return obj;
}

}  // namespace pelorin::xptest
