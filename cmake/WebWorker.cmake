# Writes the served page's worker from resources/web/equitide-worker.js, run
# by the web build once the folder's files are there:
#   cmake -DTEMPLATE=equitide-worker.js -DFOLDER=page -DFILES=index.html;... -DOUTPUT=FILE -P WebWorker.cmake
# FILES are the folder's files that the worker keeps, the page itself
# first; its version is the SHA-256 digest of their names and contents.
cmake_minimum_required(VERSION 3.25)
file(READ ${TEMPLATE} worker)
set(all "")
set(names "'./'")
foreach(name ${FILES})
  file(SHA256 ${FOLDER}/${name} digest)
  string(APPEND all "${name} ${digest}\n")
  string(APPEND names ", '${name}'")
endforeach()
string(SHA256 version "${all}")
string(REPLACE "@VERSION@" "${version}" worker "${worker}")
string(REPLACE "@FILES@" "${names}" worker "${worker}")
file(WRITE ${OUTPUT} "${worker}")
