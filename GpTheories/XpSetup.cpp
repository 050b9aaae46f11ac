// SGP4-XP records: resonance type, epoch state, sun and moon record and the
// step cache.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "LunarSolar.hpp"
#include "XpTypes.hpp"
#include "hestal.h"
#include "sanitizers.hpp"

namespace pelorin {

namespace {

// The stores before it are seen before the stores after it, by another
// thread and in a child forked by one. The thread sanitizer models no
// fences (g++ warns of each one it meets): its builds keep the compiler's
// order alone, which x86-64 keeps for stores anyway.
inline void storesinorder() {
#if WENDREL_TSAN
  std::atomic_signal_fence(std::memory_order_release);
#else
  std::atomic_thread_fence(std::memory_order_release);
#endif
}

}  // namespace

// ---------------------------------------------------------------------------
// Cache arrays

namespace {

constexpr std::size_t kInitialColumns = 16;  // storage reserved at creation

}  // namespace

Stepcolumns::Stepcolumns(const Stepcolumns& o) : lastcol_(o.lastcol_) {
  if (o.size_ == 0) return;
  data_ = std::make_unique<double[]>(o.size_);  // a failure throws, as a copy of any record does
  std::copy_n(o.data_.get(), o.size_, data_.get());
  size_ = capacity_ = o.size_;
}

Stepcolumns& Stepcolumns::operator=(const Stepcolumns& o) {
  if (this != &o) *this = Stepcolumns(o);
  return *this;
}

Stepcolumns::Stepcolumns(Stepcolumns&& o) noexcept
    : data_(std::move(o.data_)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)),
      lastcol_(std::exchange(o.lastcol_, -1)) {}

Stepcolumns& Stepcolumns::operator=(Stepcolumns&& o) noexcept {
  if (this != &o) {
    data_ = std::move(o.data_);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
    lastcol_ = std::exchange(o.lastcol_, -1);
  }
  return *this;
}

bool Stepcolumns::movetobuffer(std::size_t words) {
  std::unique_ptr<double[]> fresh(new (std::nothrow) double[words]);
  if (!fresh) return false;
  std::copy_n(data_.get(), size_, fresh.get());
  // the words are in the new buffer before its address is stored (reset
  // stores it, then frees the old one), and the capacity follows
  storesinorder();
  data_.reset(fresh.release());
  storesinorder();
  capacity_ = words;
  return true;
}

bool Stepcolumns::create(int32_t last) {
  release();
  if (last < 0 || !movetobuffer(kInitialColumns * kRows)) return false;
  lastcol_ = last;
  return true;
}

bool Stepcolumns::grow() {
  if (!exists()) return false;
  lastcol_ += kGrowth;
  return true;
}

void Stepcolumns::release() {
  data_.reset();
  size_ = 0;
  capacity_ = 0;
  lastcol_ = -1;
}

double* Stepcolumns::writable(int32_t k) {
  if (k < 0 || k > lastcol_) return nullptr;
  const std::size_t need = (static_cast<std::size_t>(k) + 1) * kRows;
  if (need > capacity_ && !movetobuffer(std::max(need, 2 * capacity_))) return nullptr;
  if (size_ < need) {
    std::fill(data_.get() + size_, data_.get() + need, 0.0);
    storesinorder();
    size_ = need;
  }
  return data_.get() + static_cast<std::size_t>(k) * kRows;
}

const double* Stepcolumns::column(int32_t k) const {
  if (k < 0 || (static_cast<std::size_t>(k) + 1) * kRows > size_) return nullptr;
  return data_.get() + static_cast<std::size_t>(k) * kRows;
}

double Stepcolumns::time(int32_t k) const {
  const double* col = column(k);
  return col != nullptr ? col[SRP_TIME] : 0.0;
}

// ---------------------------------------------------------------------------

int32_t getresonancetype(double n) {
  if (n > 0.0035003818 && n < 0.0052505727) return RES_ONEDAY;
  if (n >= 0.0070007636 && n <= 0.0105011454) return RES_TWOPERDAY;
  if (n >= 0.0105011454 && n <= 0.015751718) return RES_THREEPERDAY;
  if (n >= 0.0052505727 && n <= 0.007875859) return RES_THREEPERTWO;
  return RES_NONE;
}

void initsandy(const corvane::Equinoctialelts& eq, double /*e*/, Srpelts& state) {
  state.fill(0.0);
  state[SRP_ELTS + EQ_N] = eq.n;
  state[SRP_ELTS + EQ_CHI] = eq.chi;
  state[SRP_ELTS + EQ_PSI] = eq.psi;
  state[SRP_ELTS + EQ_AF] = eq.af;
  state[SRP_ELTS + EQ_AG] = eq.ag;
  state[SRP_ELTS + EQ_L] = mod2pi(eq.meanlon);
}

void getlsdata(Lsdata& out, double ds50utc, double earthradiuskm) {
  out = Lsdata{};
  corvane::Sundata sd;
  corvane::getsundata(sd, 0, ds50utc);
  corvane::solar(0, sd, out.sununit, out.sundist, earthradiuskm, out.sunlon, out.sundistau2);
  corvane::Vec3 moonvec{};
  corvane::lunar(0, sd, moonvec, out.moonunit, out.moondist);
  out.obliq = sd.obliq;
}

// ---------------------------------------------------------------------------
// Step cache. Storage row order of a column: words 1-13, then the drag half
// (words 28-41), then the radiation half (words 14-27).

namespace {

constexpr int32_t kHead = SRP_RPACC;                     // words 1-13
constexpr int32_t kHalf = SRP_DRGACC - SRP_RPACC;        // 14 words per half

}  // namespace

bool saveintegdata(const Srpelts& state, int32_t k, Stepcolumns& array) {
  if (!array.exists() || k < 0) return false;
  while (k > array.lastcol()) {
    if (!array.grow()) return false;
  }
  double* col = array.writable(k);
  if (col == nullptr) return false;
  std::memcpy(col, state.data(), kHead * sizeof(double));
  std::memcpy(col + kHead, state.data() + SRP_DRGACC, kHalf * sizeof(double));
  std::memcpy(col + kHead + kHalf, state.data() + SRP_RPACC, kHalf * sizeof(double));
  return true;
}

void retrieveintegdata(Srpelts& state, int32_t k, const Stepcolumns& array) {
  const double* col = array.column(k);
  if (col == nullptr) {
    state.fill(0.0);
    return;
  }
  std::memcpy(state.data(), col, kHead * sizeof(double));
  std::memcpy(state.data() + SRP_DRGACC, col + kHead, kHalf * sizeof(double));
  std::memcpy(state.data() + SRP_RPACC, col + kHead + kHalf, kHalf * sizeof(double));
}

int32_t findidx(int32_t count, double T, const Stepcolumns& array) {
  if (count <= 0) return count;
  const auto at = [&array](int32_t j) { return std::fabs(array.time(j)); };
  if (at(count - 1) < T && T <= at(count)) return count;
  if (count == 1) return 1;
  int32_t lo = 0, hi = count, mid = count / 2;
  for (;;) {
    if (at(mid) > T) {
      hi = mid;
      const int32_t d = mid - lo;
      if (d <= 1) return hi;
      mid -= d / 2;
    } else {
      const int32_t d = hi - mid;
      if (d <= 1) return hi;
      lo = mid;
      mid += d / 2;
    }
  }
}

void freesrpeltsbuf(Srpeltsbuf& cache) {
  cache.fwd.release();
  cache.bwd.release();
}

}  // namespace pelorin
