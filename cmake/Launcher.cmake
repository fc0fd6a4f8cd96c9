# equitide_launcher(TARGET OUT): in OUT, a command that runs TARGET's program
# here. For a cross build (arm64 under qemu, Windows under wine) a script in
# emulated/ that puts the build's emulator in front of it, for tests that start
# programs themselves or hand them to scripts; else the program itself.
function(equitide_launcher target out)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(launcher ${CMAKE_BINARY_DIR}/emulated/${target})
    # Each word single-quoted for the shell (a quote in it as '\'').
    set(words ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${target}>")
    list(TRANSFORM words REPLACE "'" "'\\\\''")
    list(JOIN words "' '" command)
    file(GENERATE OUTPUT ${launcher}
      CONTENT "#!/bin/sh\nexec '${command}' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(${out} ${launcher} PARENT_SCOPE)
  else()
    set(${out} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()
