; Formiqa's setup program: a per-user install without administrator rights.
; makensis -DVERSION=3.2.4 -DPROGRAM=formiqa.exe -DICON=formiqa.ico -DOUTFILE=setup.exe installer.nsi
; With -DCERTIFICATE=<file.p12> the setup program and its uninstaller are signed by sign.sh (the
; certificate's password in the environment's FORMIQA_SIGN_PASSWORD).
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Formiqa"
; Every running formiqa.exe holds this mutex.
!define RUNNING_MUTEX "Local\Formiqa.Running"
!define SYNCHRONIZE 0x00100000

!ifdef CERTIFICATE
  !finalize '"${__FILEDIR__}/sign.sh" "${CERTIFICATE}" "%1"' = 0
  !uninstfinalize '"${__FILEDIR__}/sign.sh" "${CERTIFICATE}" "%1"' = 0
!endif

Name "Formiqa"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Formiqa"
ShowInstDetails nevershow
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Formiqa"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Formiqa setup"
VIAddVersionKey "LegalCopyright" "Formiqa"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Formiqa keeps its runs on disk as it goes, so closing it for an update loses nothing. Retry goes on;
; Cancel (a silent setup's answer) ends the program at once with exit code 2.
!macro askToCloseFormiqa
  ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Formiqa is open. Please close it, then press Retry.$\r$\n$\r$\nA run that was going on resumes where it stopped when Formiqa opens again, so closing it loses nothing." /SD IDCANCEL IDCANCEL`
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

; Waits, asking the clerk, until no formiqa.exe runs: before anything on disk is changed.
!macro waitForFormiqaClosed UN
Function ${UN}waitForFormiqaClosed
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    !insertmacro askToCloseFormiqa
  ${Loop}
FunctionEnd
!macroend
!insertmacro waitForFormiqaClosed ""
!insertmacro waitForFormiqaClosed "un."

; A formiqa.exe started after that check still holds its file: the command is tried again while the
; clerk closes it.
!macro whileFormiqaInUse COMMAND
  ${Do}
    ClearErrors
    ${COMMAND}
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    !insertmacro askToCloseFormiqa
  ${Loop}
!macroend

Function .onInit
  Call waitForFormiqaClosed
FunctionEnd

Function un.onInit
  Call un.waitForFormiqaClosed
FunctionEnd

Section "Formiqa"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; "try": a file in use is skipped with the error flag set, rather than NSIS's own Abort/Retry/Ignore.
  SetOverwrite try
  !insertmacro whileFormiqaInUse 'File "/oname=formiqa.exe" "${PROGRAM}"'
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Formiqa.lnk" "$INSTDIR\formiqa.exe" "" "$INSTDIR\formiqa.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Formiqa"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\formiqa.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the setup program put there goes: the clerk's data folder (%LOCALAPPDATA%\Formiqa) and
; saved files (Documents\Formiqa) stay.
Section "Uninstall"
  SetShellVarContext current
  !insertmacro whileFormiqaInUse 'Delete "$INSTDIR\formiqa.exe"'
  Delete "$SMPROGRAMS\Formiqa.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
