// Which sanitizer a build has, by g++'s macros or clang's features:
// WENDREL_ASAN and WENDREL_TSAN, each 0 or 1.
#ifndef WENDREL_COMMON_SANITIZERS_HPP
#define WENDREL_COMMON_SANITIZERS_HPP

#if defined(__SANITIZE_ADDRESS__)
#define WENDREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENDREL_ASAN 1
#endif
#endif
#ifndef WENDREL_ASAN
#define WENDREL_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define WENDREL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WENDREL_TSAN 1
#endif
#endif
#ifndef WENDREL_TSAN
#define WENDREL_TSAN 0
#endif

#endif
