# The Windows programs as users get them: one folder (windows/) with the
# programs, the licences and the documents, all text with Windows' line ends
# so that any editor shows it; the folder as the portable zip; and the
# installer that NSIS's makensis builds from the same files. Every time the
# zip and the installer hold is the source's (cmake/SourceDate.cmake).
# Debian's python3 (scripts/install-deps windows) before another on the PATH.
find_program(EQUITIDE_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)
find_program(EQUITIDE_MAKENSIS makensis)
if(NOT EQUITIDE_MAKENSIS)
  message(FATAL_ERROR "makensis, which builds the Windows installer, is missing: "
    "scripts/install-deps windows installs it (Debian's package nsis)")
endif()

# The short read-me of the folder, with the version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt @ONLY)

# FROM|TO: what goes beside the programs, and its name there.
set(texts
  "${PROJECT_SOURCE_DIR}/LICENSE|LICENSE.txt"
  "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE|DejaVuSans-LICENSE.txt"
  "${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt|README.txt")
foreach(document IN LISTS EQUITIDE_USER_DOCUMENTS)
  get_filename_component(name ${document} NAME)
  list(APPEND texts "${PROJECT_SOURCE_DIR}/${document}|${name}")
endforeach()
set(windows_texts)
foreach(pair IN LISTS texts)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${EQUITIDE_WINDOWS_DIR}/${to}
    COMMAND ${CMAKE_COMMAND} -DFROM=${from} -DTO=${EQUITIDE_WINDOWS_DIR}/${to} -P ${PROJECT_SOURCE_DIR}/cmake/CrLf.cmake
    DEPENDS ${from} ${PROJECT_SOURCE_DIR}/cmake/CrLf.cmake)
  list(APPEND windows_texts ${EQUITIDE_WINDOWS_DIR}/${to})
endforeach()
set(windows_files ${EQUITIDE_WINDOWS_DIR}/equitide.exe ${EQUITIDE_WINDOWS_DIR}/equitide-cli.exe ${windows_texts})

# The portable zip: the folder under the zip's own name.
set(zip_name equitide-${PROJECT_VERSION}-windows-x86_64)
set(EQUITIDE_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${zip_name}.zip)
add_custom_command(OUTPUT ${EQUITIDE_WINDOWS_ZIP}
  COMMAND ${EQUITIDE_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/make-zip.py ${EQUITIDE_WINDOWS_ZIP}
          ${EQUITIDE_SOURCE_DATE_EPOCH} ${zip_name} ${windows_files}
  DEPENDS equitide equitide-cli ${windows_texts} ${PROJECT_SOURCE_DIR}/cmake/make-zip.py
  COMMENT "Packing ${zip_name}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${EQUITIDE_WINDOWS_ZIP})

# The installer: the folder's files but the read-me, which is the portable
# folder's, into Program Files; the uninstaller removes those files alone.
set(installed ${windows_files})
list(REMOVE_ITEM installed ${EQUITIDE_WINDOWS_DIR}/README.txt)
set(install_lines)
set(delete_lines)
foreach(file IN LISTS installed)
  get_filename_component(name ${file} NAME)
  string(APPEND install_lines "  File \"${file}\"\n")
  string(APPEND delete_lines "  Delete \"$INSTDIR\\${name}\"\n")
endforeach()
set(files_nsh ${CMAKE_CURRENT_BINARY_DIR}/packaging/installer-files.nsh)
file(CONFIGURE OUTPUT ${files_nsh} CONTENT "; The installer's files, written by cmake/WindowsPackages.cmake.
!macro EQUITIDE_INSTALL_FILES
${install_lines}!macroend
!macro EQUITIDE_DELETE_FILES
${delete_lines}!macroend
" @ONLY)
set(EQUITIDE_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/equitide-${PROJECT_VERSION}-setup.exe)
set(nsi ${PROJECT_SOURCE_DIR}/packaging/windows/equitide.nsi)
set(icon ${PROJECT_SOURCE_DIR}/resources/icons/equitide.ico)
add_custom_command(OUTPUT ${EQUITIDE_WINDOWS_INSTALLER}
  COMMAND ${EQUITIDE_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DFILES=${files_nsh}
          -DICON=${icon} -DOUTPUT=${EQUITIDE_WINDOWS_INSTALLER} ${nsi}
  DEPENDS equitide equitide-cli ${installed} ${files_nsh} ${nsi} ${icon}
  COMMENT "Building the installer equitide-${PROJECT_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${EQUITIDE_WINDOWS_INSTALLER})
