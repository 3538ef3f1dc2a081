# tazu_add_layer(<name> DEPS <targets...> [PRIVATE_DEPS <targets...>])
# One library per layer: every .cpp under src/tazu/<name>/ is compiled into
# tazu_<name>, aliased tazu::<name>. New files are picked up on reconfigure.
# Designated initialisers of option structs leave members at their defaults on
# purpose, so that warning is off.
set(TAZU_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
set(TAZU_ALL_LAYERS "" CACHE INTERNAL "")

function(tazu_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/tazu/${name}/*.cpp")
  set(target tazu_${name})
  if(sources)
    add_library(${target} ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(tazu::${name} ALIAS ${target})
  target_include_directories(${target} ${scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/generated>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} ${scope} ${ARG_DEPS})
  if(sources)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_compile_options(${target} PRIVATE ${TAZU_WARNINGS})
    if(ARG_PRIVATE_DEPS)
      target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
  endif()
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  set(TAZU_ALL_LAYERS ${TAZU_ALL_LAYERS} ${target} CACHE INTERNAL "")
endfunction()
