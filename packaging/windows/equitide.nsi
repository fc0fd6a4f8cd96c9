; The Windows installer: both programs for every user of the machine, in
; Program Files, with a Start-menu entry and an uninstaller that Windows'
; list of installed apps shows with the version and the publisher. "/S"
; installs and uninstalls without a window or a question; "/D=FOLDER", last
; on the command line, installs into another folder.
;   makensis -DVERSION=1.0.0 -DFILES=files.nsh -DICON=equitide.ico -DOUTPUT=setup.exe equitide.nsi
; FILES defines EQUITIDE_INSTALL_FILES and EQUITIDE_DELETE_FILES, the files
; of the programs' folder (the build writes it).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; The files' times are not stored: they are those of the build, and the same
; source must give the same installer.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\equitide"
!define PUBLISHER "The equitide developers"

Name "equitide ${VERSION}"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\equitide"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "equitide ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "equitide"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "equitide ${VERSION}: Installation"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) ${PUBLISHER}, MIT-Lizenz"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\equitide.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one for systems that speak neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString NeedsAdmin ${LANG_ENGLISH} "equitide is installed for every user of this computer, which needs an administrator's rights."
LangString NeedsAdmin ${LANG_GERMAN} "equitide wird für alle Benutzer dieses Computers installiert; dafür sind Administratorrechte nötig."
LangString Description ${LANG_ENGLISH} "The equilibrium tide of Moon and Sun"
LangString Description ${LANG_GERMAN} "Die Gleichgewichtsgezeiten von Mond und Sonne"

; Per machine: Program Files, the Start menu of all users and the machine's
; part of the registry, in its 64-bit view.
!macro EQUITIDE_FOR_THE_MACHINE
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP|MB_OK "$(NeedsAdmin)" /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
  SetShellVarContext all
  SetRegView 64
!macroend

Function .onInit
  !insertmacro EQUITIDE_FOR_THE_MACHINE
FunctionEnd

Function un.onInit
  !insertmacro EQUITIDE_FOR_THE_MACHINE
FunctionEnd

Section "equitide"
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro EQUITIDE_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\equitide.lnk" "$INSTDIR\equitide.exe" "" "$INSTDIR\equitide.exe" 0 SW_SHOWNORMAL "" "$(Description)"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "equitide"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\equitide.exe$\",0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\equitide.lnk"
  !insertmacro EQUITIDE_DELETE_FILES
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files a user put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
