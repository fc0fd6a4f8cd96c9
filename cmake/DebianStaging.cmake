# Run by CPack after it has staged the install tree and before it packs it:
# what Debian's policy asks of a package beyond the install tree. Manual
# pages, the changelog and the documents larger than 4 kB are compressed
# with gzip -9, without name or time stamp, so that the same tree gives the
# same bytes.
find_program(GZIP gzip REQUIRED)
# CPack gives every member of the package the time SOURCE_DATE_EPOCH names,
# when it is set as it packs: the source's time, unless the caller (Debian's
# package build, scripts/make-release) has set it already.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_EQUITIDE_SOURCE_DATE_EPOCH}")
endif()
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${usr}/${CPACK_DEBIAN_DOCDIR}")
if(NOT IS_DIRECTORY "${docdir}")
  message(FATAL_ERROR "the staged tree has no ${docdir}")
endif()

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(
  COMMAND ${GZIP} -9 -n -c "${CPACK_DEBIAN_CHANGELOG}"
  OUTPUT_FILE "${docdir}/changelog.Debian.gz"
  COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${docdir}/changelog.Debian.gz" PERMISSIONS ${readable})

# The documents as Debian's dh_compress leaves them: the small ones and the
# copyright file as they are.
file(GLOB documents LIST_DIRECTORIES false "${docdir}/*")
foreach(document IN LISTS documents)
  file(SIZE "${document}" size)
  if(size GREATER 4096 AND NOT document MATCHES "/copyright$|\\.gz$")
    execute_process(COMMAND ${GZIP} -9 -n -f "${document}" COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${document}.gz" PERMISSIONS ${readable})
  endif()
endforeach()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${usr}/share/man/*")
foreach(page IN LISTS pages)
  if(IS_SYMLINK "${page}")
    message(FATAL_ERROR "${page} is a link; a link to a manual page must be made to its .gz")
  endif()
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND ${GZIP} -9 -n -f "${page}" COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${page}.gz" PERMISSIONS ${readable})
  endif()
endforeach()

# The programs without the compiler's .comment and .note sections, as
# Debian's own tools strip them, with the strip of the build's toolchain (a
# cross build's programs are not this machine's).
set(STRIP "${CPACK_EQUITIDE_STRIP}")
if(NOT STRIP)
  message(FATAL_ERROR "the build names no strip program")
endif()
foreach(program equitide equitide-cli)
  execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note "${usr}/bin/${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
