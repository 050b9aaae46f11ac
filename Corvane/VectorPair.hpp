// Two vectors used as one of twice the width: every operation is done on
// each half, so the halves form two independent chains of instructions that
// the processor overlaps. A kernel bound by the latency of its chains (a
// division, then series that each wait on the one before) keeps twice the
// operations in flight on a pair.
#pragma once

#include <type_traits>

#define CORVANE_PAIR_INLINE [[gnu::always_inline]] inline

namespace corvane::simd {

template <class V>
struct Pair {
  V lo, hi;
};

template <class T>
inline constexpr bool kIsPair = false;
template <class V>
inline constexpr bool kIsPair<Pair<V>> = true;

template <class S>
concept Scalar = std::is_arithmetic_v<S>;

#define CORVANE_PAIR_BINARY(op)                                                 \
  template <class V>                                                            \
  CORVANE_PAIR_INLINE Pair<V> operator op(const Pair<V>& a, const Pair<V>& b) { \
    return {a.lo op b.lo, a.hi op b.hi};                                        \
  }                                                                             \
  template <class V, Scalar S>                                                  \
  CORVANE_PAIR_INLINE Pair<V> operator op(const Pair<V>& a, S b) {              \
    return {a.lo op b, a.hi op b};                                              \
  }                                                                             \
  template <class V, Scalar S>                                                  \
  CORVANE_PAIR_INLINE Pair<V> operator op(S a, const Pair<V>& b) {              \
    return {a op b.lo, a op b.hi};                                              \
  }                                                                             \
  template <class V, class B>                                                   \
  CORVANE_PAIR_INLINE Pair<V>& operator op##=(Pair<V>& a, const B& b) {         \
    return a = a op b;                                                          \
  }

CORVANE_PAIR_BINARY(+)
CORVANE_PAIR_BINARY(-)
CORVANE_PAIR_BINARY(*)
CORVANE_PAIR_BINARY(/)
CORVANE_PAIR_BINARY(&)
CORVANE_PAIR_BINARY(|)
CORVANE_PAIR_BINARY(^)
CORVANE_PAIR_BINARY(<<)
#undef CORVANE_PAIR_BINARY

// Comparisons give the pair of the halves' masks.
#define CORVANE_PAIR_COMPARE(op)                                            \
  template <class V>                                                        \
  CORVANE_PAIR_INLINE auto operator op(const Pair<V>& a, const Pair<V>& b) { \
    return Pair<decltype(a.lo op b.lo)>{a.lo op b.lo, a.hi op b.hi};        \
  }                                                                         \
  template <class V, Scalar S>                                              \
  CORVANE_PAIR_INLINE auto operator op(const Pair<V>& a, S b) {             \
    return Pair<decltype(a.lo op b)>{a.lo op b, a.hi op b};                 \
  }                                                                         \
  template <class V, Scalar S>                                              \
  CORVANE_PAIR_INLINE auto operator op(S a, const Pair<V>& b) {             \
    return Pair<decltype(a op b.lo)>{a op b.lo, a op b.hi};                 \
  }

CORVANE_PAIR_COMPARE(<)
CORVANE_PAIR_COMPARE(<=)
CORVANE_PAIR_COMPARE(>)
CORVANE_PAIR_COMPARE(>=)
CORVANE_PAIR_COMPARE(==)
CORVANE_PAIR_COMPARE(!=)
#undef CORVANE_PAIR_COMPARE

template <class V>
CORVANE_PAIR_INLINE Pair<V> operator-(const Pair<V>& a) {
  return {-a.lo, -a.hi};
}

template <class V>
CORVANE_PAIR_INLINE Pair<V> operator~(const Pair<V>& a) {
  return {~a.lo, ~a.hi};
}

}  // namespace corvane::simd
