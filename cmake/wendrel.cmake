# wendrel_shared_library(<target> SOURCES ... [PUBLIC_INCLUDE dir...] [LINKS lib...])
#
# One shared library of the project: C++20, hidden symbols (exports carry
# WENDREL_EXPORT; standard-library template instantiations are kept local by
# hide_std.map), $ORIGIN run path, installed into the private library folder.
# Every library reaches the header-only internal helpers of family/common
# through a private include path.
function(wendrel_shared_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_INCLUDE;LINKS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${ARG_PUBLIC_INCLUDE}
                             ${PROJECT_SOURCE_DIR}/cmake/include)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/family/common)
  target_compile_definitions(${target} PRIVATE WENDREL_BUILDING_${target})
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined
                      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/hide_std.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/hide_std.map)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target} PREFIX "lib")
  install(TARGETS ${target} LIBRARY DESTINATION ${WENDREL_LIBRARY_INSTALL_DIR})
endfunction()
