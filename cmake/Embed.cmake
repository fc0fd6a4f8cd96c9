# equitide_embed_file(NAME INPUT COMMENT): makes ${CMAKE_CURRENT_BINARY_DIR}/NAME.cpp
# from the bytes of INPUT with EmbedFile.cmake (equitide::<NAME>Data and
# equitide::<NAME>Size), remade whenever INPUT changes.
function(equitide_embed_file name input comment)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "${comment}"
    VERBATIM)
endfunction()
