# cmake -DNM=<nm> -DOBJECT=<object file> [-DSTAMP=<file>] -P no_weak_symbols.cmake
#
# Fails, naming them, when the object defines a weak (nm type W or V) or a
# unique (u) symbol; touches STAMP when it defines none. The build runs it on
# every object compiled for a wider instruction set than the libraries'
# baseline (wendrel_wide_source in wendrel.cmake).
foreach(var NM OBJECT)
  if(NOT ${var})
    message(FATAL_ERROR "no_weak_symbols.cmake: ${var} not given")
  endif()
endforeach()
# the same symbols in the same order, mangled and readable
foreach(form mangled readable)
  set(demangle "")
  if(form STREQUAL "readable")
    set(demangle -C)
  endif()
  execute_process(COMMAND ${NM} --defined-only --no-sort ${demangle} ${OBJECT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} ${OBJECT} failed (${rc}): ${err}")
  endif()
  string(REPLACE ";" "\\;" out "${out}")
  string(REPLACE "\n" ";" ${form} "${out}")
endforeach()
set(found "")
set(i 0)
foreach(line IN LISTS mangled)
  list(GET readable ${i} shown)
  math(EXPR i "${i} + 1")
  if(line MATCHES "^[0-9a-fA-F]* *[WVu] ")
    string(APPEND found "\n  ${shown}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${OBJECT} is built for a wider instruction set than the "
    "libraries, and defines weak or unique symbols. The linker keeps one copy "
    "of each for the whole library, maybe this one, which a processor without "
    "that instruction set would then run. Force inline what it uses, or move "
    "it out of the file:${found}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
