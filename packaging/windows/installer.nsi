; The Windows installer of one deployment's launcher, built by scripts/package:
;   makensis -INPUTCHARSET UTF8 -DSETTINGS=settings.nsh installer.nsi
; SETTINGS defines GAME_NAME, PUBLISHER, FOLDER_NAME (the game's name as a
; file name), LAUNCHER_FILE, LAUNCHER_SOURCE, VERSION_TEXT (1.02),
; VERSION_QUAD (1.2.0.0), INSTANCE_NAME, ICON, ESTIMATED_SIZE_KB (the launcher
; and the game, in KiB), OUT_FILE and,
; for a signed package, SIGN_COMMAND (signs the file named by its last word).
;
; The launcher goes into a folder of the user's own (by default
; %LOCALAPPDATA%\<game>), where it updates itself and the game without
; administrator rights; the registration in Apps & Features is the user's too.
; Silent: setup.exe /S [/D=FOLDER]; uninstall.exe /S.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "${SETTINGS}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${INSTANCE_NAME}"
!define SHORTCUT "${FOLDER_NAME}.lnk"

Name "${GAME_NAME}"
Caption "${GAME_NAME} Setup"
UninstallCaption "Uninstall ${GAME_NAME}"
BrandingText "${PUBLISHER}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\${FOLDER_NAME}"
; A second run of the installer finds the folder of the first.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${GAME_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${GAME_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN_COMMAND
  ; The uninstaller is written into the installer: signed before that.
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${LAUNCHER_FILE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${GAME_NAME} now"

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The running launcher's window has the instance name as its class. Files
; in use cannot be replaced or removed, so a launcher that is open is closed
; by the user first (a silent run gives up instead of asking).
!macro StopWhileLauncherRuns
  ${Do}
    FindWindow $0 "${INSTANCE_NAME}"
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${GAME_NAME} is open. Close it, then choose Retry." /SD IDCANCEL IDRETRY +2
    Quit
  ${Loop}
!macroend

Function .onInit
  !insertmacro StopWhileLauncherRuns
FunctionEnd

; The launcher writes the game into its folder without asking for
; administrator rights: the folder must be one the user may write.
Function CheckFolder
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $1 "created"
    CreateDirectory "$INSTDIR"
  ${Else}
    StrCpy $1 ""
  ${EndIf}
  ClearErrors
  FileOpen $0 "$INSTDIR\.setup-write-test" w
  ${If} ${Errors}
    ${If} $1 == "created"
      RMDir "$INSTDIR"
    ${EndIf}
    MessageBox MB_OK|MB_ICONEXCLAMATION "You cannot write to $INSTDIR.$\r$\n$\r$\nChoose a folder of your own, such as $LOCALAPPDATA\${FOLDER_NAME}: ${GAME_NAME} updates itself in its folder without administrator rights."
    Abort
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\.setup-write-test"
  ${If} $1 == "created"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

Section "-Launcher"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=${LAUNCHER_FILE}" "${LAUNCHER_SOURCE}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "${LAUNCHER_FILE} could not be written to $INSTDIR." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${LAUNCHER_FILE}" "" "$INSTDIR\${LAUNCHER_FILE}" 0
SectionEnd

Section "Desktop shortcut"
  SetShellVarContext current
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${LAUNCHER_FILE}" "" "$INSTDIR\${LAUNCHER_FILE}" 0
SectionEnd

; Registered last, once everything it names is in place.
Section "-Apps & Features"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${GAME_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${LAUNCHER_FILE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; What the folder holds now (the game too, when this installs over an
  ; installed one), or the launcher and the game the deployment announces.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${If} $0 < ${ESTIMATED_SIZE_KB}
    StrCpy $0 ${ESTIMATED_SIZE_KB}
  ${EndIf}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  !insertmacro StopWhileLauncherRuns
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ; A self-update that ended between its two renames left the launcher only
  ; under its backup's name: back it goes, as the launcher's next start
  ; would put it.
  ${IfNot} ${FileExists} "$INSTDIR\${LAUNCHER_FILE}"
    Rename "$INSTDIR\old_launcher.bak" "$INSTDIR\${LAUNCHER_FILE}"
  ${EndIf}
  ; The launcher removes every game file it installed (its install record)
  ; and every file of its own (settings, logs, what its self-update left);
  ; files it did not install stay. Only the launcher, which cannot remove
  ; itself while it runs, is left to this uninstaller.
  ${If} ${FileExists} "$INSTDIR\${LAUNCHER_FILE}"
    ExecWait '"$INSTDIR\${LAUNCHER_FILE}" -uninstall'
  ${EndIf}
  Delete "$INSTDIR\${LAUNCHER_FILE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
