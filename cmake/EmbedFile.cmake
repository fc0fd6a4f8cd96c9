# Writes the bytes of INPUT as a C++ source that defines
#   const unsigned char equitide::<NAME>Data[] and
#   const std::size_t equitide::<NAME>Size,
# so that a file is compiled into the program instead of looked up at run time.
# Run as: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Name -P EmbedFile.cmake
foreach(var INPUT OUTPUT NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedFile.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)

file(WRITE "${OUTPUT}.new"
  "// Generated from ${source} by EmbedFile.cmake; do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace equitide {\n\n"
  "extern const unsigned char ${NAME}Data[];\n"
  "extern const std::size_t ${NAME}Size;\n\n"
  "const unsigned char ${NAME}Data[] = {\n${bytes}\n};\n"
  "const std::size_t ${NAME}Size = ${size};\n\n"
  "} // namespace equitide\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
