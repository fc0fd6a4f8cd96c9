# A cross build (the web page, Windows, arm64) is compared with this machine's own
# build of the same programs, and the web build runs tools of its own on this
# machine: a native project of its own in native/, with only the targets
# asked for. EQUITIDE_REFERENCE adds the programs of tests/reference there,
# and the X tools of tests/support.
#   equitide_native_reference(TARGETS target... BYPRODUCTS file...)
# sets EQUITIDE_NATIVE_DIR and EQUITIDE_NATIVE_CLI; the target is native_tools.
include(ExternalProject)
function(equitide_native_reference)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "TARGETS;BYPRODUCTS")
  set(dir ${CMAKE_BINARY_DIR}/native)
  ExternalProject_Add(native_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    # A configuration of its own, with this machine's compiler: the cross
    # build's toolchain file is not handed on; the labels' face is.
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DEQUITIDE_REFERENCE=ON
               -DEQUITIDE_FACE_FILE=${EQUITIDE_FACE_FILE}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${ARG_TARGETS}
    BUILD_BYPRODUCTS ${ARG_BYPRODUCTS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(EQUITIDE_NATIVE_DIR ${dir} PARENT_SCOPE)
  set(EQUITIDE_NATIVE_CLI ${dir}/cli/equitide-cli PARENT_SCOPE)
endfunction()
