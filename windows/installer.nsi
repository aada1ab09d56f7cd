; Formiqa's setup program: a per-user install without administrator rights.
; makensis -DVERSION=3.2.4 -DPROGRAM=formiqa.exe -DICON=formiqa.ico -DOUTFILE=setup.exe installer.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Formiqa"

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

Section "Formiqa"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=formiqa.exe" "${PROGRAM}"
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
  Delete "$SMPROGRAMS\Formiqa.lnk"
  Delete "$INSTDIR\formiqa.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
