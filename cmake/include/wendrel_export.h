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
#endif
