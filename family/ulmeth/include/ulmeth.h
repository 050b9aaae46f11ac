/* libulmeth: environment constants of the family.
 *
 * The geopotential constant records (WGS-72, EGM-96 and one loaded from a
 * file), the current model and the current fundamental catalogue.
 */
#ifndef ULMETH_H
#define ULMETH_H

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 13 doubles, in this order. */
typedef struct GeoConstRecord {
  double flattening;   /* 1  */
  double geodflat;     /* 2  flattening used by the geodesic routines */
  double j2;           /* 3  */
  double j3;           /* 4  */
  double j4;           /* 5  */
  double j5;           /* 6  */
  double ke;           /* 7  Earth radii^1.5 per minute, 60 sqrt(mu / R^3) */
  double radius;       /* 8  km */
  double j2half;       /* 9  J2 / 2 */
  double j4m38;        /* 10 -3/8 J4 */
  double kmps2canon;   /* 11 km/s to Earth radii per 1/ke minutes: 60 / (R ke) */
  double earthrate;    /* 12 Earth rotation rate, rad per 1/ke minutes */
  double mu;           /* 13 km^3/s^2 */
} GeoConstRecord;

/* The fundamental catalogue; callers only pass it on. */
typedef struct FkConstRecord {
  double catalogue;    /* 4 or 5 */
  double earthrate;    /* rad/day of the Greenwich angle */
  double earthratedot; /* its rate of change */
} FkConstRecord;

enum { GEO_WGS72 = 72, GEO_EGM96 = 96, GEO_UNNUMBERED = 100 };
enum { FK4 = 4, FK5 = 5 };

/* Fixed records, valid for the life of the process. */
WENDREL_EXPORT extern const GeoConstRecord wgs72;
WENDREL_EXPORT extern const GeoConstRecord egm96;
/* The current model and catalogue, read at each use: atomic pointers to
   the records (in C++ an object that reads as the pointer). */
#ifdef __cplusplus
}  /* extern "C" */
#include <atomic>
template <class T>
class UlmethCurrent {
 public:
  constexpr explicit UlmethCurrent(const T* p) : p_(p) {}
  UlmethCurrent(const UlmethCurrent&) = delete;
  UlmethCurrent& operator=(const UlmethCurrent&) = delete;
  const T* get() const { return p_.load(std::memory_order_acquire); }
  operator const T*() const { return get(); }
  const T* operator->() const { return get(); }
  const T& operator*() const { return *get(); }
  void set(const T* p) { p_.store(p, std::memory_order_release); }

 private:
  std::atomic<const T*> p_;
};
static_assert(sizeof(UlmethCurrent<GeoConstRecord>) == sizeof(const GeoConstRecord*), "laid out as the pointer");
extern "C" {
WENDREL_EXPORT extern UlmethCurrent<GeoConstRecord> genvgeo;
WENDREL_EXPORT extern UlmethCurrent<FkConstRecord> genvfk;
#else
WENDREL_EXPORT extern const GeoConstRecord* _Atomic genvgeo;
WENDREL_EXPORT extern const FkConstRecord* _Atomic genvfk;
#endif

/* 1 flattening, 2 J2, 3 J3, 4 J4, 6 Earth radius (km), 12 J5, 13 mu;
   other indices give 0 with a message. */
WENDREL_EXPORT double EnvGetGeoConst(int idx);
/* 1 Earth rotation rate (rad/day), 2 its rate of change. */
WENDREL_EXPORT double EnvGetFkConst(int idx);
/* 72, 96, or 100 for a model without a number. */
WENDREL_EXPORT int EnvGetGeoIdx(void);
WENDREL_EXPORT int EnvSetGeoIdx(int model);
WENDREL_EXPORT int EnvGetFkIdx(void);
WENDREL_EXPORT int EnvSetFkIdx(int catalogue);
WENDREL_EXPORT int getenvfk(void);
WENDREL_EXPORT int EnvLoadFile(const char file[513]);
WENDREL_EXPORT void EnvGetInfo(char info[513]);

#ifdef __cplusplus
}
#endif

#endif
