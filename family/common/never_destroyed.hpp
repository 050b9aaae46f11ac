// Process-wide state that is never destroyed.
//
// At exit the C++ run-time destroys statics while threads the interpreter
// left running (daemon threads inside a native call) may still read them,
// and exit-time destructors of other libraries may still call in; state such
// threads reach lives in a NeverDestroyed. The operating system takes its
// memory back with the process.
#ifndef WENDREL_COMMON_NEVER_DESTROYED_HPP
#define WENDREL_COMMON_NEVER_DESTROYED_HPP

namespace common {

template <class T>
union NeverDestroyed {
  T value;
  constexpr NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
};

}  // namespace common

#endif
