/* libhestal: main library of the family.
 *
 * One last-error and one last-information text for every library, key modes,
 * main input cards, numbered file units, address keys, text helpers and
 * general numeric helpers.
 *
 * Texts that cross this boundary are 513-byte zero-filled buffers holding at
 * most 512 characters; inputs are read up to the first zero byte or 512
 * characters, whichever comes first. Status codes: 0 success, 2 failure with
 * a message in the last-error text.
 */
#ifndef HESTAL_H
#define HESTAL_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { HESTAL_TEXT_LEN = 512, HESTAL_BUF_LEN = 513 };

/* ---- messages ---------------------------------------------------------- */

/* Record a text as the family's last error / information text. len < 0
   means "up to the first zero byte"; at most 512 characters are kept.
   Each thread has its own pair of texts (as errno): GetLastErrMsg and
   GetLastInfoMsg give the texts that the calling thread's own calls
   recorded last, empty in a thread that has recorded none. */
WENDREL_EXPORT void tracelogerror(const char* text, int len);
WENDREL_EXPORT void traceloginfo(const char* text, int len);
WENDREL_EXPORT void GetLastErrMsg(char msg[513]);
WENDREL_EXPORT void GetLastInfoMsg(char msg[513]);

/* Information texts: every library composes its text through
   getsoftwareinfo, "<libname> 9.6 (built <builddate>)". */
WENDREL_EXPORT void HestalGetInfo(char info[513]);
WENDREL_EXPORT void getsoftwareinfo(const char* libname, const char* builddate, char out[513]);

/* ---- key modes --------------------------------------------------------- */

enum {
  ALL_KEYMODE_NODUP = 0, ALL_KEYMODE_DMA = 1,
  ELSET_KEYMODE_NODUP = 0, ELSET_KEYMODE_DMA = 1,
  DUPKEY_ZERO = 0, DUPKEY_ACTUAL = 1
};

WENDREL_EXPORT int SetAllKeyMode(int mode);
WENDREL_EXPORT int SetElsetKeyMode(int mode);
WENDREL_EXPORT int SetDupKeyMode(int mode);
WENDREL_EXPORT int GetAllKeyMode(void);
WENDREL_EXPORT int GetElsetKeyMode(void);
WENDREL_EXPORT int GetDupKeyMode(void);
WENDREL_EXPORT int ResetAllKeyMode(void);

/* ---- main input cards -------------------------------------------------- */

WENDREL_EXPORT int HestalLoadFile(const char file[513]);
WENDREL_EXPORT int readhestalfrfileunit(int unit);

/* ---- numbered file units ----------------------------------------------- */

/* mode: 1 read an existing file, 0 write (truncate), 2 append. flag: 1 asks
   for the unit to be closed first when it is already open, 0 refuses an open
   unit. 0 = opened, 2 = failure (message names the file). */
enum { FILE_MODE_WRITE = 0, FILE_MODE_READ = 1, FILE_MODE_APPEND = 2 };
enum { FILE_READ_OK = 0, FILE_READ_EOF = 1, FILE_READ_ERROR = 2 };

WENDREL_EXPORT int fileopen(int unit, const char* name, int mode, int flag);
/* Read one record into rec[0..nchars-1], blank-padded (a short line) or cut
   (a long one), rec[nchars] = 0. Lines are read as every file reader of
   the family reads them: a line ends at LF, CR LF, CR or LF CR (not part of
   the record), a UTF-8 byte-order mark before the first line is dropped,
   and a line holding a NUL or another control byte (TAB aside), or without
   line end within 1048576 characters, is refused: FILE_READ_ERROR with a
   message naming the file, the line and the byte, and the same again on
   every later read until the unit is rewound. Returns FILE_READ_OK,
   FILE_READ_EOF or FILE_READ_ERROR (also for a unit that is not open).
   nchars is at most 4096. */
WENDREL_EXPORT int filereadrec(int unit, int nchars, char* rec);
/* Write one line (text up to its first zero, at most 512 characters, plus
   LF) on a unit open for writing or appending. 0 or 2. */
WENDREL_EXPORT int filewriterec(int unit, const char* text);
WENDREL_EXPORT int filerewind(int unit);
/* Closing a unit that is not open is a no-op; returns 0. */
WENDREL_EXPORT int fileclose(int unit);
/* Non-zero when the unit is not connected to a named file. */
WENDREL_EXPORT int existfortdotfileunit(int unit);
/* Name of the file open on a unit (empty when none). */
WENDREL_EXPORT void filegetname(int unit, char name[513]);
/* A free unit number at or above 100, or -1. */
WENDREL_EXPORT int filefreeunit(void);

/* ---- address keys ------------------------------------------------------ */

/* The element-set store's address-key block; a key in address-key mode is
   the block's address.

   What address keys imply: a key names a block only while its set is held.
   Once the set is removed (and every other owner has let the block go) the
   block is freed, and the allocator may give the same address to a later
   set's block: the old key then names that later set, and answers with its
   state. A key is not used after its set is removed. */
typedef struct DmaElsetObject {
  int64_t self;        /* own address; 0 once the block is dead */
  int32_t kind;        /* 1, 2, 7, 8: general-perturbation element sets */
  int32_t pad;
  void* storeslot;     /* owned by the element-set store */
  int64_t reserved;    /* not touched by the propagator */
  void* satslot;       /* the propagator's satellite object */
  void* otherslot;     /* owned by another library */
} DmaElsetObject;

/* True when keys are address keys (element-set key mode 1), and for a key
   whose block is registered in any mode. The answer for a key changes with
   the mode and with its block's life: who must know a key's kind for as
   long as it uses the key (the propagator's registry) decides it once. */
WENDREL_EXPORT int isdma(int64_t key);
/* The key's block while registered, else a static all-zero block. Never
   dereferences an unregistered key. The block stays valid only while the
   caller holds a read share (dmareadbegin) taken before this call: without
   one, another thread may free it at any moment after the call returns. */
WENDREL_EXPORT DmaElsetObject* keytocptr(int64_t key);
/* While the key's block is registered, the key itself (the address that a
   live block's first word holds), else 0. */
WENDREL_EXPORT int64_t satkeytoaddr(int64_t key);
/* Live-block table: the store registers a block it allocates; whoever frees
   a block unregisters it first. */
WENDREL_EXPORT void dmaregister(DmaElsetObject* block);
WENDREL_EXPORT void dmaunregister(DmaElsetObject* block);
/* Release protocol shared by the owners of a block: clears one owner's slot
   (&block->storeslot, &block->satslot or &block->otherslot) and, when all
   three slots are then empty, claims the block by turning its first word
   from its address to 0 and unregisters it. Owners on different threads may
   release at the same time: exactly one of them claims the block. A claimed
   block is freed (std::free) once every read share open at the claim has
   ended, by the thread that ends the last of them. Returns 1 when this call
   claimed the block, else 0. */
WENDREL_EXPORT int dmareleaseslot(DmaElsetObject* block, void** slot);
/* Fills an empty slot of a live block with value (non-null), provided
   another owner still holds the block; 1 when it did, 0 (nothing changed)
   when the block is dead, the slot taken, or every other owner gone. */
WENDREL_EXPORT int dmatakeslot(DmaElsetObject* block, void** slot, void* value);

/* Read shares of blocks and of what reaches them (the propagator's
   registry). While a thread holds a read share it may read any block it
   found: a block claimed meanwhile stays allocated until the share ends.
   dmareadbegin returns the share, which the same thread passes to
   dmareadend. A share costs one store on each side when no writer is
   about. Shares nest on one thread.

   Writers and fairness: dmawritebegin waits until no read share is open on
   another thread, and while a writer holds or waits for the write side new
   read shares wait (writer preference). So a writer waits for the longest
   share open when it comes (a propagator's ephemeris holds one for its
   whole run), and every share begun after it waits behind it: one long
   share delays the writer and all later readers by its remaining length.

   dmawritebegin returns 0 once the write side is held (end it with
   dmawriteend); a thread that holds a read share, or the write side, would
   wait for itself: it gets 2 at once, with a message, and holds nothing.
   The writer itself may read blocks. */
WENDREL_EXPORT void* dmareadbegin(void);
WENDREL_EXPORT void dmareadend(void* share);
/* dmareadbegin for a caller that must not wait (one that holds a lock other
   threads want meanwhile): the share, or NULL, holding nothing, at once
   while a writer holds or waits for the write side, where dmareadbegin
   would wait for it. A share nested in one the thread holds, or begun by
   the writer itself, is never refused. */
WENDREL_EXPORT void* dmareadtrybegin(void);
WENDREL_EXPORT int dmawritebegin(void);
WENDREL_EXPORT void dmawriteend(void);
/* For the thread's outermost share (else nothing): from now on its holder
   keeps only what the write side protects (what writers alone release, such
   as a registered satellite), and no block it read. Blocks freed meanwhile
   no longer wait for the share; a lookup made later in the share protects
   what it reads again. For long shares (an ephemeris run). */
WENDREL_EXPORT void dmareadnarrow(void* share);
/* 1 while the calling thread holds a read share (narrowed or not) or the
   write side, else 0: for the checks of readers of what writers change. */
WENDREL_EXPORT int dmareadheld(void);
/* keytocptr for a caller that holds a read share or the write side: the
   key's block while registered, else NULL. */
WENDREL_EXPORT DmaElsetObject* dmablockheld(int64_t key);
/* Fetches into the cache the live-table entry where the search for the key
   starts (for batches that look many keys up; under a read share). */
WENDREL_EXPORT void dmaprefetch(int64_t key);

/* ---- text helpers ------------------------------------------------------ */

/* 512-character array (zero-terminated or blank-filled) to zero-terminated
   text without trailing blanks. */
WENDREL_EXPORT void chararrtostr(const char arr[512], char out[513]);
/* Text (up to its zero) into a blank-filled 512-character array (no zero). */
WENDREL_EXPORT void strtochararr(const char* text, char arr[512]);
/* Non-zero when the first len characters (or up to a zero) are all blank. */
WENDREL_EXPORT int isblankornull(const char* text, int len);
/* Upper-cased copy, at most 512 characters. */
WENDREL_EXPORT void touppercase(const char* text, char out[513]);
/* The value after the first "=" of a card, blanks trimmed, upper case. */
WENDREL_EXPORT void getinputstr(char out[513], const char* card);
/* The file name after the first "=" of a card, blanks and quotes trimmed,
   case kept. */
WENDREL_EXPORT void getinputfilename(char out[513], const char* card);

/* ---- numeric helpers --------------------------------------------------- */

WENDREL_EXPORT double mod2pi(double angle);          /* [0, 2 pi) */
WENDREL_EXPORT double actan(double y, double x);     /* [0, 2 pi), y first */
WENDREL_EXPORT double mag(const double v[3]);
WENDREL_EXPORT void unitvec(const double v[3], double out[3]); /* zero stays zero */
WENDREL_EXPORT void cross(const double a[3], const double b[3], double out[3]);
WENDREL_EXPORT double angleof2vecs(const double a[3], const double b[3]);
WENDREL_EXPORT double cubert(double x);
/* |a - b| <= 1e-12 max(1, |a|, |b|); exactly equal values are equal. */
WENDREL_EXPORT int eqr(double a, double b);
WENDREL_EXPORT int neqr(double a, double b);
/* Inverse of a 6x6 matrix (column-major); a singular matrix gives zeros. */
WENDREL_EXPORT void invmtx(double out[36], const double in[36]);
/* n = 6 or 9: symmetric n x n (column-major) from a lower triangle packed row
   by row (a11, a21, a22, a31, ...; 21 or 45 values) and back. */
WENDREL_EXPORT void lta2sqrmtx(double* square, const double* lta, int n);
WENDREL_EXPORT void sqrmtx2lta(double* lta, const double* square, int n);
/* Stands for 1/x in the mean-element theory, finite at x = 0. */
WENDREL_EXPORT double serexp(double x);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif
