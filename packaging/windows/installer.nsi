; The Windows installer of the three service programs, built by scripts/windows:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DSOURCE=<portable folder> -DOUTFILE=<setup.exe> installer.nsi
; "/S" installs silently; the uninstaller removes what was installed and
; leaves the user's settings in %APPDATA%\zernik7-bench.
; A 64-bit installer: the programs are 64-bit, and a 32-bit one would need
; Wine's 32-bit part to be tried here.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Сервисные программы ККМ ЗЕРНИК-7"
!define MENU "ЗЕРНИК-7"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zernik7-bench"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zernik7 Bench"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
Icon "${SOURCE}\Diagbench.ico"
UninstallIcon "${SOURCE}\Diagbench.ico"

!define MUI_ICON "${SOURCE}\Diagbench.ico"
!define MUI_UNICON "${SOURCE}\Diagbench.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка: ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Программы работают только в 64-разрядной Windows."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Программы"
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${MENU}"
  CreateShortcut "$SMPROGRAMS\${MENU}\Diagbench.lnk" "$INSTDIR\Diagbench.exe" "" "$INSTDIR\Diagbench.ico" 0 \
    SW_SHOWNORMAL "" "Диагностика блока управления ККМ ЗЕРНИК-7 по RS-232"
  CreateShortcut "$SMPROGRAMS\${MENU}\Romcheck.lnk" "$INSTDIR\Romcheck.exe" "" "$INSTDIR\Romcheck.ico" 0 \
    SW_SHOWNORMAL "" "Сравнение ПО ККМ ЗЕРНИК-7 с эталонным образом"
  CreateShortcut "$SMPROGRAMS\${MENU}\Mcucheck.lnk" "$INSTDIR\Mcucheck.exe" "" "$INSTDIR\Mcucheck.ico" 0 \
    SW_SHOWNORMAL "" "Проверка ПО процессоров ККМ ЗЕРНИК-7 на стенде"
  CreateShortcut "$SMPROGRAMS\${MENU}\Удалить.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Diagbench.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${MENU}\*.lnk"
  RMDir "$SMPROGRAMS\${MENU}"
  ; Only what the installer put there: a folder the user chose may hold more.
  Delete "$INSTDIR\Diagbench.exe"
  Delete "$INSTDIR\Romcheck.exe"
  Delete "$INSTDIR\Mcucheck.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\*.ico"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\help"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
