# Writes the web page from resources/web/index.html, run by the web build:
#   cmake -DTEMPLATE=index.html -DICON=scalable.svg -DOUTPUT=FILE -DMODE=folder|file
#         [-DPAGE_SCRIPT=equitide-page.js -DSTART=equitide-start.js -DPROGRAM=equitide.js
#          -DLICENCES=LICENSE;fonts/LICENSE] -P WebPage.cmake
# MODE folder: the page for a web server, its scripts and the face's licence
# beside it, installable (its manifest beside it too). MODE file: one self-contained file that opens from disk, the
# page's script and the program in it (PROGRAM: the loader with its
# WebAssembly inlined, which START takes from the page), and the licences as
# an inert template.
cmake_minimum_required(VERSION 3.25)
file(READ ${TEMPLATE} page)

# The program's icon as a data address: its SVG text, with what an address
# cannot hold escaped.
file(READ ${ICON} icon)
string(REPLACE "%" "%25" icon "${icon}")
foreach(pair "#;%23" "\";%22" "\n;%0A" "<;%3C" ">;%3E")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "${from}" "${to}" icon "${icon}")
endforeach()
string(REPLACE "@ICON@" "data:image/svg+xml,${icon}" page "${page}")

# Text for the inside of an HTML element.
function(escape_html text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "folder")
  # Installable: the manifest, the icon of a home screen, and the colours of
  # an installed app's title bar, the caption bar's.
  string(REPLACE "@INSTALL@" "<link rel=\"manifest\" href=\"equitide.webmanifest\">
<link rel=\"apple-touch-icon\" href=\"icon-192.png\">
<meta name=\"theme-color\" media=\"(prefers-color-scheme: light)\" content=\"#dcdcdc\">
<meta name=\"theme-color\" media=\"(prefers-color-scheme: dark)\" content=\"#303030\">" page "${page}")
  string(REPLACE "@LICENCE_PLACE@" "DejaVuSans-LICENSE.txt beside this page" page "${page}")
  string(REPLACE "@LICENCES@\n" "" page "${page}")
  string(REPLACE "@SCRIPTS@" "<script src=\"equitide-page.js\"></script>\n<script src=\"equitide.js\"></script>" page "${page}")
else()
  string(REPLACE "@INSTALL@\n" "" page "${page}")
  string(REPLACE "@LICENCE_PLACE@" "the template \"licences\" below" page "${page}")
  set(licences "<template id=\"licences\">")
  foreach(licence ${LICENCES})
    file(READ ${licence} text)
    escape_html("${text}" text)
    string(APPEND licences "<pre>\n${text}</pre>\n")
  endforeach()
  string(APPEND licences "</template>")
  string(REPLACE "@LICENCES@" "${licences}" page "${page}")
  # The program's WebAssembly, which the loader carries as a data address,
  # goes into an inert element of its own at the start, where the browser
  # only scans it as text, and START decodes and compiles it while the page's
  # script and the loader are read; the loader keeps an empty address in its
  # place, and START's equitideStart hands it the module.
  file(READ ${PROGRAM} program)
  set(data_address "data:application/octet-stream;base64,")
  # (The loader names the address's prefix too, before the address itself.)
  string(FIND "${program}" "\"${data_address}" at REVERSE)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} carries no WebAssembly as a data address")
  endif()
  string(LENGTH "\"${data_address}" prefix)
  math(EXPR at "${at} + ${prefix}")
  string(SUBSTRING "${program}" ${at} -1 rest)
  string(FIND "${rest}" "\"" end)
  if(end LESS 1)
    message(FATAL_ERROR "${PROGRAM}: the WebAssembly's data address is empty or unended")
  endif()
  string(SUBSTRING "${rest}" 0 ${end} wasm)
  string(SUBSTRING "${program}" 0 ${at} before)
  string(SUBSTRING "${rest}" ${end} -1 after)
  set(program "${before}${after}")
  # A script's text ends at the first "</script": none may be inside it.
  set(scripts "<script>var equitideOneFile = true;</script>\n")
  function(append_script text)
    string(REPLACE "</script" "<\\/script" text "${text}")
    set(scripts "${scripts}<script>\n${text}\n</script>\n" PARENT_SCOPE)
  endfunction()
  string(APPEND scripts "<script type=\"application/octet-stream\" id=\"equitide-wasm\">\n${wasm}\n</script>\n")
  # The page's own scripts without their comment lines and indentation,
  # which are for their readers (the folder's page keeps them): a line
  # whose first characters are // is a comment in these scripts, which have
  # no text that runs over lines (no template literals, no continued
  # strings), so only the comments go.
  function(compact_script text out)
    string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "\n${text}")
    string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
    string(REGEX REPLACE "\n\n+" "\n" text "${text}")
    string(REGEX REPLACE "^\n" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
  endfunction()
  foreach(script ${START} ${PAGE_SCRIPT})
    file(READ ${script} text)
    if(text MATCHES "`")
      message(FATAL_ERROR "${script} has a template literal, which the one file's compaction would change")
    endif()
    compact_script("${text}" text)
    append_script("${text}")
  endforeach()
  string(APPEND scripts "<script>equitideStart(Module);</script>\n")
  append_script("${program}")
  string(REPLACE "@SCRIPTS@" "${scripts}" page "${page}")
endif()
file(WRITE ${OUTPUT} "${page}")
