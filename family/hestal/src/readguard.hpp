// Readers of shared structures that writers change and free meanwhile: the
// address-key blocks, the table of live blocks and the propagator's
// registry, which reaches both.
//
// Every thread owns one cache-line slot. A reader announces itself by
// storing the current epoch in its slot and clears it when it leaves, so
// readers on different threads never write a shared line. Two kinds of
// reader:
// - a guard (never waits): what it reaches stays allocated until it leaves;
//   memory unlinked meanwhile is retired and freed once every guard open at
//   its retirement has ended (epoch-based reclamation);
// - a read share, also a guard, which in addition keeps a writer out: a
//   writer waits until no read share is open on another thread, and a
//   waiting or working writer keeps new read shares waiting (writer
//   preference).
// Guards and shares nest on one thread (only the outermost one counts); a
// thread inside one never becomes a writer.
#pragma once

#include <cstdint>

namespace hestal::readers {

// The calling thread's reader state: taken once, passed to the calls below
// on the same thread.
struct ThreadState;
ThreadState* self();
void guard_begin(ThreadState& t);
void guard_end(ThreadState& t);
void share_begin(ThreadState& t);
void share_end(ThreadState& t);
void write_begin();
void write_end();
// Frees p with release(p) once no guard that is open now remains open.
// An allocation failure leaks p rather than freeing it early.
void retire(void* p, void (*release)(void*));

// A constant-initialised object that is never destroyed (process-wide
// state that exit-time destructors of other libraries may still use).
template <class T>
union NeverDestroyed {
  T value;
  constexpr NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
};

// Scope of one guard.
class Guard {
 public:
  Guard() : t_(*self()) { guard_begin(t_); }
  ~Guard() { guard_end(t_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  ThreadState& t_;
};

}  // namespace hestal::readers
