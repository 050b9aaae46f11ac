#ifndef WENDREL_EXPORT_H
#define WENDREL_EXPORT_H
/* Marks a symbol as part of a library's exported interface. The libraries
   are built with hidden visibility, so everything else stays private. */
#define WENDREL_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define WENDREL_EXTERN_C extern "C"
#else
#define WENDREL_EXTERN_C
#endif
#define WENDREL_API WENDREL_EXTERN_C WENDREL_EXPORT
/* Marks a C++ procedure of a library's internals that a sibling library
   calls. It is declared in an internal header, which only the libraries of
   the family reach (through a private include path), and is no part of the
   C interface. Everything else of the internals stays hidden. */
#define WENDREL_SIBLING_EXPORT WENDREL_EXPORT
#endif
