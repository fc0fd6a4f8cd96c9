# equitide_library_variant(TARGET NAME DEFINITION [LIBRARIES lib...]): NAME,
# the static library TARGET built again from its own sources and headers
# with DEFINITION, linked with what TARGET links and LIBRARIES: the model or
# the scene as another platform builds it (explicit math checks, the exact
# reduction of large angles, the extended reals emulated), for tests that run
# that path here.
function(equitide_library_variant target name definition)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "LIBRARIES")
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  get_target_property(links ${target} LINK_LIBRARIES)
  list(TRANSFORM sources PREPEND ${dir}/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/include)
  target_compile_definitions(${name} PUBLIC ${definition})
  if(links)
    target_link_libraries(${name} PUBLIC ${links})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES})
endfunction()
