; The Windows installer: both programs and the read-me, installed for the current user
; alone (no administrator rights, no elevation prompt), a Start-menu entry for the window,
; and an uninstaller that takes away everything the installer put there. Built by
; packaging/windows/nsis-package.cmake (cpack in the Windows build tree), which defines:
;   VERSION   the project's version, four numbers (1.0.2.0)
;   ARCH      amd64 or x86: the installer's own kind of program, that of the build tree
;   STAGING   the folder holding weather-fix.exe, weather-fix-cli.exe, README.txt,
;             LICENSE.txt and THIRD-PARTY-NOTICES.txt
;   SIZE      what those files take, in KiB
;   STAGING_X64  (x86 only) the 64-bit programs, installed instead on 64-bit Windows
;   SIZE_X64  (x86 only) what the files take with the 64-bit programs, in KiB
;   ICON      the application icon (.ico)
;   WIZARD    the finish page's picture (.bmp, 164 x 314)
;   OUTFILE   the installer to write
;   TEXTS     a file of !defines: PUBLISHER and COPYRIGHT, and URL when the project has a
;             home page, what Settings → Apps and the version record show
; Saved as UTF-8, which nsis-package.cmake tells makensis; "Unicode true" keeps the Czech
; letters right in the installer itself.

Unicode true
!include "${TEXTS}"
Target ${ARCH}-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define PRODUCT "weather-fix"
!define TITLE "Oprava počasí v logu"
; The entry of Settings → Apps (Programs and Features), per user.
!define UNINSTALLS_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALLS_KEY}\${PRODUCT}"
; "Open with" for .LOG files, the user's own, without becoming their default program: other
; programs open .LOG files too. The program under Applications (how the system names it in
; the list) and a file type of ours named among the types that may open .LOG files.
!define APPLICATIONS_KEY "Software\Classes\Applications"
!define APPLICATION_KEY "${APPLICATIONS_KEY}\weather-fix.exe"
!define PROGID "weather-fix.LOG"
!define PROGID_KEY "Software\Classes\${PROGID}"
!define LOG_KEY "Software\Classes\.LOG"
; Held by the running window program (app/win32/start_up.cpp names it too).
!define RUNNING_MUTEX "Local\weather-fix.running"

Name "${TITLE}"
; The window's title. NSIS writes each page's title as the caption followed by the page's
; own, which the Modern UI sets to a space; the pages' show functions write it whole, and
; the caption alone (message boxes) is the name.
!define CAPTION "${TITLE} ${VERSION}"
Caption "${TITLE}"
BrandingText "${PRODUCT} ${VERSION} · ${PUBLISHER}"
OutFile "${OUTFILE}"
; Where Windows puts programs installed for one user (FOLDERID_UserProgramFiles).
!define PROGRAMS "$LOCALAPPDATA\Programs"
InstallDir "${PROGRAMS}\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"
!include "WinMessages.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\weather-fix.exe"
!macro PAGE page
  !define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowCaption
  !insertmacro MUI_PAGE_${page}
!macroend
!macro UNPAGE page
  !define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowCaption
  !insertmacro MUI_UNPAGE_${page}
!macroend
!insertmacro PAGE DIRECTORY
!insertmacro PAGE INSTFILES
!insertmacro PAGE FINISH
!insertmacro UNPAGE CONFIRM
!insertmacro UNPAGE INSTFILES
; The title once the files are done, which NSIS writes itself: after the caption, the rest.
SubCaption 4 " ${VERSION}"
UninstallSubCaption 2 " ${VERSION}"
!macro SHOW_CAPTION un
Function ${un}ShowCaption
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:${CAPTION}"
FunctionEnd
!macroend
!insertmacro SHOW_CAPTION ""
!insertmacro SHOW_CAPTION "un."
; The first language is the one used where the system's is neither.
!insertmacro MUI_LANGUAGE "Czech"
!insertmacro MUI_LANGUAGE "English"

LangString RUNNING ${LANG_CZECH} "Program ${TITLE} je spuštěný (okno nebo příkazová řádka).$\r$\n$\r$\nZavřete ho a zkuste to znovu, nebo zvolte Storno a nic se nezmění."
LangString RUNNING ${LANG_ENGLISH} "${TITLE} (weather-fix) is running, as the window or on the command line.$\r$\n$\r$\nClose it and choose Retry, or choose Cancel and nothing changes."
LangString LOG_TYPE ${LANG_CZECH} "Log ponorů"
LangString LOG_TYPE ${LANG_ENGLISH} "Dive log"

; The installer's own version record, as the programs' own.
VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_CZECH} "FileDescription" "${TITLE} – instalace"
VIAddVersionKey /LANG=${LANG_CZECH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_CZECH} "LegalCopyright" "${COPYRIGHT}"

; A program that runs keeps its file: Windows refuses to replace or remove it. The window
; program holds a named mutex; a program file that cannot be opened for writing is in use
; (the command line in the middle of a repair, or a window program of an older version).
; Asked before anything is changed: Retry looks again, Cancel ends with nothing changed.
; Silent (/S), there is no one to ask: the exit status is 2 and nothing changed.
!macro MARK_IF_IN_USE file
  ${If} ${FileExists} "${file}"
    ClearErrors
    FileOpen $4 "${file}" a
    ${If} ${Errors}
      StrCpy $1 "running"
    ${Else}
      FileClose $4
    ${EndIf}
  ${EndIf}
!macroend
!macro CHECK_NOT_RUNNING un
Function ${un}CheckNotRunning
  retry:
  StrCpy $1 ""
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $1 "running"
  ${EndIf}
  !insertmacro MARK_IF_IN_USE "$INSTDIR\weather-fix.exe"
  !insertmacro MARK_IF_IN_USE "$INSTDIR\weather-fix-cli.exe"
  ${If} $1 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

; The 32-bit installer on 64-bit Windows installs the 64-bit programs, and writes where a
; 64-bit program would (the per-user keys it writes are shared by both views anyway).
!macro CHOOSE_VIEW
  !if ${ARCH} == x86
    ${If} ${RunningX64}
      SetRegView 64
    ${EndIf}
  !endif
!macroend

Function .onInit
  !insertmacro CHOOSE_VIEW
  ; The space needed is that of the programs this Windows gets, not of both kinds.
  !ifdef STAGING_X64
    ${If} ${RunningX64}
      SectionSetSize ${SECTION_FILES} ${SIZE_X64}
    ${Else}
      SectionSetSize ${SECTION_FILES} ${SIZE}
    ${EndIf}
  !endif
FunctionEnd

Function un.onInit
  !insertmacro CHOOSE_VIEW
  SetShellVarContext current
  Call un.CheckNotRunning
FunctionEnd

Section "install" SECTION_FILES
  SetShellVarContext current
  Call CheckNotRunning
  SetOutPath "$INSTDIR"
  !ifdef STAGING_X64
    ${If} ${RunningX64}
      File "${STAGING_X64}/weather-fix.exe"
      File "${STAGING_X64}/weather-fix-cli.exe"
    ${Else}
      File "${STAGING}/weather-fix.exe"
      File "${STAGING}/weather-fix-cli.exe"
    ${EndIf}
  !else
    File "${STAGING}/weather-fix.exe"
    File "${STAGING}/weather-fix-cli.exe"
  !endif
  File "${STAGING}/README.txt"
  File "${STAGING}/LICENSE.txt"
  File "${STAGING}/THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\weather-fix.exe" "" \
    "$INSTDIR\weather-fix.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\weather-fix.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  !ifdef URL
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
  !endif
  ; In KiB, as the system counts it; what the folder holds now, the uninstaller with it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${TITLE}"
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\weather-fix.exe" "%1"'
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".LOG" ""
  WriteRegStr HKCU "${PROGID_KEY}" "" "$(LOG_TYPE)"
  WriteRegStr HKCU "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\weather-fix.exe" "%1"'
  WriteRegNone HKCU "${LOG_KEY}\OpenWithProgids" "${PROGID}"
  ; Explorer reads the file types again (SHCNE_ASSOCCHANGED).
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Only what the installer wrote: a file the user left in the folder keeps it, and the
; folder with it. The keys and the folder above ours go too when nothing else is in them
; (the installer made them on a system that had none).
Section "uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  Delete "$INSTDIR\weather-fix.exe"
  Delete "$INSTDIR\weather-fix-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} "$INSTDIR" == "${PROGRAMS}\${PRODUCT}"
    RMDir "${PROGRAMS}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${UNINSTALLS_KEY}"

  ; Our own keys whole; of .LOG only our name, then the keys it left empty, so that what
  ; other programs keep there (the default program, their own types) stays.
  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${APPLICATIONS_KEY}"
  DeleteRegKey HKCU "${PROGID_KEY}"
  DeleteRegValue HKCU "${LOG_KEY}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${LOG_KEY}\OpenWithProgids"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${LOG_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
