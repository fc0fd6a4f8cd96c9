# The labels' face, DejaVu Sans, compiled into the programs (and baked into
# the tables of the builds without FreeType). By default it is the copy in
# resources/fonts/; EQUITIDE_FACE_FILE takes it from another file, such as
# the system's copy that a distribution prefers:
#   cmake -DEQUITIDE_FACE_FILE=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ...
# (Debian's fonts-dejavu-core). The face is still compiled in at build time,
# so the labels' pixels come from that file: the configure says whether it is
# the shipped face byte for byte, and if not, that the labels may differ
# from the reference pictures.
#
# Included by the build, it sets EQUITIDE_FACE_FILE and checks it. Run as a
# script it checks one file and prints what the build would print:
#   cmake -DEQUITIDE_FACE_FILE=FILE -P cmake/FaceFile.cmake
get_filename_component(shipped_face ${CMAKE_CURRENT_LIST_DIR}/../resources/fonts/DejaVuSans.ttf ABSOLUTE)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(EQUITIDE_FACE_FILE ${shipped_face} CACHE FILEPATH
    "The labels' face (DejaVu Sans), compiled into the programs; by default resources/fonts/DejaVuSans.ttf")
endif()
if(NOT DEFINED EQUITIDE_FACE_FILE OR EQUITIDE_FACE_FILE STREQUAL "")
  message(FATAL_ERROR "EQUITIDE_FACE_FILE is empty: name a TrueType file of DejaVu Sans, or leave it unset for the shipped copy")
endif()
get_filename_component(face "${EQUITIDE_FACE_FILE}" ABSOLUTE)
if(NOT EXISTS "${face}" OR IS_DIRECTORY "${face}")
  message(FATAL_ERROR "EQUITIDE_FACE_FILE is ${EQUITIDE_FACE_FILE}, which is not a file")
endif()
# A TrueType face begins with the version 1.0 of its table directory, or
# with "true" (Apple's); the canvas draws TrueType outlines only.
file(READ "${face}" magic LIMIT 4 HEX)
if(NOT magic MATCHES "^(00010000|74727565)$")
  message(FATAL_ERROR "EQUITIDE_FACE_FILE is ${EQUITIDE_FACE_FILE}, which is not a TrueType face")
endif()
file(SHA256 "${face}" face_sum)
file(SHA256 ${shipped_face} shipped_sum)
if(face_sum STREQUAL shipped_sum)
  message(STATUS "The labels' face: ${face}, the shipped DejaVu Sans byte for byte")
else()
  message(WARNING "EQUITIDE_FACE_FILE is ${face}, which is not the shipped DejaVu Sans "
    "(resources/fonts/DejaVuSans.ttf, version 2.37) byte for byte: the labels are drawn from it, so they "
    "may differ from the reference pictures, which the shipped face drew, and the tests that compare "
    "pictures with those then fail.")
endif()
