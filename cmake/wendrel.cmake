# wendrel_shared_library(<target> SOURCES ... [PUBLIC_INCLUDE dir...]
#                        [INTERNAL_INCLUDE dir...] [PRIVATE_INCLUDE dir...]
#                        [LINKS lib...] [INTERNALS lib...])
#
# One shared library of the project: C++20, hidden symbols (exports carry
# WENDREL_EXPORT; standard-library template instantiations are kept local by
# hide_std.map), $ORIGIN run path, installed into the private library folder.
#
# PUBLIC_INCLUDE   the folder of the library's C headers, its interface: the
#                  only folder callers see (target <target>_headers).
# INTERNAL_INCLUDE folders of internal C++ headers that sibling libraries and
#                  the native tests may include (target <target>_internal,
#                  never public: a sibling lists the library under INTERNALS).
# PRIVATE_INCLUDE  further folders only this library's sources include from
#                  (every library's sources reach the header-only internal
#                  helpers of family/common).
# LINKS            the libraries it calls.
# INTERNALS        those of LINKS whose internal headers it includes.
#
# The sources are compiled once, into the object library <target>_objects:
# the shared library is linked from it, and so is the GoogleTest binary of
# C++ internals, which thereby reaches the internals without the shared
# library exporting them.
function(wendrel_shared_library target)
  cmake_parse_arguments(ARG "" ""
    "SOURCES;PUBLIC_INCLUDE;INTERNAL_INCLUDE;PRIVATE_INCLUDE;LINKS;INTERNALS" ${ARGN})

  add_library(${target}_headers INTERFACE)
  target_include_directories(${target}_headers INTERFACE ${ARG_PUBLIC_INCLUDE}
                             ${PROJECT_SOURCE_DIR}/cmake/include)
  add_library(${target}_internal INTERFACE)
  target_include_directories(${target}_internal INTERFACE ${ARG_INTERNAL_INCLUDE})
  target_link_libraries(${target}_internal INTERFACE ${target}_headers)

  add_library(${target}_objects OBJECT ${ARG_SOURCES})
  target_compile_definitions(${target}_objects PRIVATE WENDREL_BUILDING_${target})
  target_include_directories(${target}_objects PRIVATE ${ARG_PRIVATE_INCLUDE}
                             ${PROJECT_SOURCE_DIR}/family/common)
  target_link_libraries(${target}_objects PUBLIC ${target}_internal)
  foreach(lib ${ARG_LINKS})
    target_link_libraries(${target}_objects PUBLIC ${lib}_headers)
  endforeach()
  foreach(lib ${ARG_INTERNALS})
    target_link_libraries(${target}_objects PRIVATE ${lib}_internal)
  endforeach()

  add_library(${target} SHARED)
  # What is given to the library target itself (target_include_directories
  # or target_compile_definitions on <target>) applies to its sources too.
  target_include_directories(${target}_objects PRIVATE
                             $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target}_objects PRIVATE
                             $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE ${target}_objects PUBLIC ${target}_headers ${ARG_LINKS})
  wendrel_link_like_the_family(${target})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target} PREFIX "lib")
  set_property(TARGET ${target} PROPERTY WENDREL_LINKS ${ARG_LINKS})
  install(TARGETS ${target} LIBRARY DESTINATION ${WENDREL_LIBRARY_INSTALL_DIR})
endfunction()

# No undefined symbol (but in clang's sanitizer builds, whose runtime the
# executable brings); standard-library instantiations kept local.
function(wendrel_link_like_the_family target)
  if(NOT WENDREL_LIBRARIES_MAY_LEAVE_UNDEFINED)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/hide_std.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/hide_std.map)
endfunction()

# wendrel_internals_library(<target> [SOURCES ...])
#
# Development builds only (WENDREL_BUILD_TESTS): lib<target>_internals, the
# sources of <target> (all of them, or those given) compiled once more with
# every C++ procedure exported, for the ctypes tests of internals that no
# export reaches. It calls the same shared libraries as <target> does, so
# their state is the one the tests see; its own state is its own. Installed
# in internals/ below the libraries of a development build only: lib<target>
# itself keeps to its C interface.
function(wendrel_internals_library target)
  if(NOT WENDREL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    get_target_property(ARG_SOURCES ${target}_objects SOURCES)
  endif()
  get_target_property(links ${target} WENDREL_LINKS)
  add_library(${target}_internals SHARED ${ARG_SOURCES})
  target_include_directories(${target}_internals PRIVATE
                             $<TARGET_PROPERTY:${target}_objects,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target}_internals PRIVATE
                             $<TARGET_PROPERTY:${target}_objects,COMPILE_DEFINITIONS>)
  target_link_libraries(${target}_internals PRIVATE ${links})
  # its calls stay inside it, as those of lib<target> do
  target_link_options(${target}_internals PRIVATE -Wl,-Bsymbolic)
  wendrel_link_like_the_family(${target}_internals)
  # in a folder of its own below the libraries, whose run path leads back
  set_target_properties(${target}_internals PROPERTIES CXX_VISIBILITY_PRESET default
                        OUTPUT_NAME ${target}_internals PREFIX "lib"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/internals
                        BUILD_RPATH "$ORIGIN/.." INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS ${target}_internals LIBRARY DESTINATION ${WENDREL_LIBRARY_INSTALL_DIR}/internals)
endfunction()

# wendrel_wide_source(<target> <source> FLAGS <option>...)
#
# <source>, one of <target>'s sources, is compiled with FLAGS for a wider
# instruction set than the libraries' baseline, and called only where the
# processor has that set. That is sound only while everything the file uses
# is compiled into its own functions: an inline function or template
# instance emitted out of line, or a static of one, is a weak or unique
# symbol, of which the linker keeps one copy for the whole library, maybe
# this file's, which a processor without the set then runs. Building
# <target> therefore checks that the object defines no such symbol
# (cmake/no_weak_symbols.cmake), in every build type.
function(wendrel_wide_source target source)
  cmake_parse_arguments(ARG "" "" "FLAGS" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's check of indirect calls (part of -fsanitize=undefined) emits
    # the type information of the file's function types as weak data and,
    # at -O0, keeps a weak copy of every forced-inline function; the calls
    # into the file are still checked where the caller is instrumented
    list(APPEND ARG_FLAGS -fno-sanitize=function)
  endif()
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${ARG_FLAGS})
  get_filename_component(name ${source} NAME)
  string(REPLACE "." "[.]" pattern "/${name}${CMAKE_CXX_OUTPUT_EXTENSION}$")
  set(object "$<FILTER:$<TARGET_OBJECTS:${target}_objects>,INCLUDE,${pattern}>")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.no-weak-symbols)
  set(script ${PROJECT_SOURCE_DIR}/cmake/no_weak_symbols.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=${object} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${object} ${script}
    COMMENT "Checking that ${name}, built for a wider instruction set, defines no weak or unique symbol"
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} id)
  add_custom_target(${target}_check_${id} DEPENDS ${stamp})
  add_dependencies(${target} ${target}_check_${id})
endfunction()

# wendrel_mutex_check(FOLDERS folder... [ALLOW file...])
#
# Every mutex of the libraries guards process-wide state and is a
# hestal::ProcessMutex, which registers itself for fork and is never
# destroyed. Building any library first reads the C++ sources of FOLDERS
# (cmake/no_bare_mutex.py) and fails, naming the lines, where one declares a
# mutex of the standard library's or POSIX threads' own. The ALLOW files
# (the fork handlers', whose mutexes they take themselves) are not read.
function(wendrel_mutex_check)
  cmake_parse_arguments(ARG "" "" "FOLDERS;ALLOW" ${ARGN})
  set(globs "")
  foreach(folder ${ARG_FOLDERS})
    foreach(ext c cc cpp h hpp)
      list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  set(allow "")
  foreach(file ${ARG_ALLOW})
    list(APPEND allow --allow ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT Python_EXECUTABLE)
    find_package(Python 3 COMPONENTS Interpreter REQUIRED)
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/no_bare_mutex.py)
  set(stamp ${CMAKE_BINARY_DIR}/no-bare-mutex.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python_EXECUTABLE} ${script} --stamp ${stamp} --root ${PROJECT_SOURCE_DIR} ${allow} ${sources}
    DEPENDS ${sources} ${script}
    COMMENT "Checking that every mutex of the libraries is a hestal::ProcessMutex"
    VERBATIM)
  add_custom_target(wendrel_mutex_check DEPENDS ${stamp})
  foreach(lib hestal ulmeth horvik tessaly wexla dunmar corvane pelorin)
    if(TARGET ${lib}_objects)
      add_dependencies(${lib}_objects wendrel_mutex_check)
    endif()
  endforeach()
endfunction()
