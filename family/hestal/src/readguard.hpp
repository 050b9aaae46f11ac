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
// Guards and shares nest on one thread (only the outermost one counts). A
// thread that holds a read share cannot become a writer (it would wait for
// itself): write_begin refuses it at once.
//
// A forked child starts with its own thread's slot only: the slots of the
// threads it did not inherit are emptied and the writers' gate reset, and a
// writer never leaves what readers read half changed across a fork (nor the
// holder of a mutex registered with hold_across_fork, hestal_internal.hpp).
#pragma once

#include <cstdint>
#include <mutex>

#include "never_destroyed.hpp"

namespace hestal::readers {

// The calling thread's reader state: taken once, passed to the calls below
// on the same thread.
struct ThreadState;
ThreadState* self();
void guard_begin(ThreadState& t);
void guard_end(ThreadState& t);
void share_begin(ThreadState& t);
// share_begin where it would not wait: false, holding nothing, while a
// writer holds or waits for the write side (a share nested in one the
// thread holds, or begun by a writer, is always had).
bool share_try_begin(ThreadState& t);
void share_end(ThreadState& t);
// The thread's outermost read share from here on keeps only what the write
// side protects (what writers alone release), nothing it read under the
// guard: memory retired from now on does not wait for it. A guard or share
// begun inside it guards again until it ends.
void share_narrow(ThreadState& t);
// Whether the calling thread holds a read share (narrowed or not) or the
// write side: what the write side protects may be read.
bool share_held(const ThreadState& t);
// false, at once, when the calling thread holds a read share or is a writer
// already (it would wait for ever); otherwise true once the write side is
// held, to be ended by write_end.
bool write_begin();
void write_end();
// Frees p with release(p) once no guard that is open now remains open: at
// the end of the last such guard, or at a later retirement. An allocation
// failure leaks p rather than freeing it early.
void retire(void* p, void (*release)(void*));

// A constant-initialised object that is never destroyed (process-wide
// state that exit-time destructors of other libraries may still use).
using common::NeverDestroyed;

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
