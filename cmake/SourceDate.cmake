# The time of the source, in seconds since 1970 (UTC), for everything the
# build stamps with a time: the metadata's release date and the members of
# the Windows zip and installer. It is never the time of the build, so that
# the same source gives the same bytes. Taken from the first of:
#   SOURCE_DATE_EPOCH in the environment, as Debian's package builds and
#     scripts/make-release set it;
#   cmake/source-date, which git archive fills with the commit's time (the
#     source archive has no .git);
#   the commit checked out, in a git checkout;
#   the date of the newest entry of packaging/changelog.
# Sets EQUITIDE_SOURCE_DATE_EPOCH and EQUITIDE_SOURCE_DATE (YYYY-MM-DD, UTC).
set(EQUITIDE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT EQUITIDE_SOURCE_DATE_EPOCH STREQUAL "" AND NOT EQUITIDE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${EQUITIDE_SOURCE_DATE_EPOCH}'; it must be a whole number of seconds")
endif()
if(EQUITIDE_SOURCE_DATE_EPOCH STREQUAL "")
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/source-date archived LIMIT_COUNT 1)
  if(archived MATCHES "^[0-9]+$")
    set(EQUITIDE_SOURCE_DATE_EPOCH ${archived})
  endif()
endif()
if(EQUITIDE_SOURCE_DATE_EPOCH STREQUAL "" AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0 AND committed MATCHES "^[0-9]+$")
      set(EQUITIDE_SOURCE_DATE_EPOCH ${committed})
    endif()
  endif()
endif()
if(EQUITIDE_SOURCE_DATE_EPOCH STREQUAL "")
  # " -- Name <address>  Fri, 18 Dec 2026 18:30:00 +0000", as Debian's tools
  # take SOURCE_DATE_EPOCH from it.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog signatures REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT signatures MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "packaging/changelog's newest entry has no date that can be read: '${signatures}'")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "packaging/changelog's newest entry has no month that can be read: '${signatures}'")
  endif()
  math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  # Days since 1970-01-01 of a date after it, counting years from March so
  # that the leap day comes last.
  math(EXPR month "${month} + 1")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
  math(EXPR EQUITIDE_SOURCE_DATE_EPOCH "${days} * 86400 + ${clock} - (${offset})")
endif()
# CMake's TIMESTAMP gives the time that SOURCE_DATE_EPOCH names, when set.
set(saved "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${EQUITIDE_SOURCE_DATE_EPOCH})
string(TIMESTAMP EQUITIDE_SOURCE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved}")
if(saved STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
