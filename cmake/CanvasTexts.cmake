# The texts that the window draws on its canvas, read from the list in
# window/include/window/CanvasTexts.h (one text a line, in plain double
# quotes): EQUITIDE_CANVAS_TEXTS, a CMake list of them. The builds that carry
# the face as a baked table bake the glyphs of these characters alone.
set(canvas_texts_header ${CMAKE_CURRENT_LIST_DIR}/../window/include/window/CanvasTexts.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${canvas_texts_header})
file(READ ${canvas_texts_header} canvas_texts_source)
if(NOT canvas_texts_source MATCHES "CanvasTexts{\n([^}]*)};")
  message(FATAL_ERROR "window/include/window/CanvasTexts.h has no list CanvasTexts{...};")
endif()
string(REPLACE "\n" ";" canvas_texts_lines "${CMAKE_MATCH_1}")
set(EQUITIDE_CANVAS_TEXTS)
foreach(line IN LISTS canvas_texts_lines)
  if(line MATCHES "^ *\"([^\"\\\\]*)\",$")
    list(APPEND EQUITIDE_CANVAS_TEXTS "${CMAKE_MATCH_1}")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "window/include/window/CanvasTexts.h: not a text in plain double quotes: ${line}")
  endif()
endforeach()
