; Parlo's installer: a per-user install that needs no administrator.
; makensis -DVERSION=1.2.3 -DSOURCE=<the deploy folder> -DOUTFILE=<installer.exe>
;          [-DICON=<parlo.ico>] parlo.nsi
; The uninstaller removes the program, its Start-menu entry and its start-up
; entry in the Run key; the user's settings and sign-in
; (%APPDATA%\com.tamber.parlo) stay unless the user ticks their removal or
; passes /REMOVESETTINGS.

; 64-bit, like the program it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Parlo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Parlo"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Parlo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Parlo"
VIAddVersionKey "FileDescription" "Parlo installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Parlo"
VIAddVersionKey "LegalCopyright" "Parlo"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_FINISHPAGE_RUN "$INSTDIR\parlo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Parlo"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folders of Qt's plugins, as this build's deploy and windeployqt make them.
!macro RemovePluginFolders
  !insertmacro RemovePluginFolder "platforms"
  !insertmacro RemovePluginFolder "styles"
  !insertmacro RemovePluginFolder "imageformats"
  !insertmacro RemovePluginFolder "tls"
  !insertmacro RemovePluginFolder "iconengines"
  !insertmacro RemovePluginFolder "generic"
  !insertmacro RemovePluginFolder "networkinformation"
  !insertmacro RemovePluginFolder "translations"
!macroend
!macro RemovePluginFolder name
  RMDir /r "$INSTDIR\${name}"
!macroend

Section "Parlo" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; A new version replaces the old one's files whole.
  !insertmacro RemovePluginFolders
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Parlo.lnk" "$INSTDIR\parlo.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Parlo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Parlo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\parlo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "un.Parlo" UnSecProgram
  SectionIn RO
  SetShellVarContext current
  Delete "$SMPROGRAMS\Parlo.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Parlo"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !insertmacro RemovePluginFolders
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\parlo.exe"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\vc_redist.x64.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an emptied folder goes: the user may have chosen one with other files.
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Your settings and sign-in" UnSecSettings
  SetShellVarContext current
  RMDir /r "$APPDATA\com.tamber.parlo"
SectionEnd

LangString DESC_UnSecSettings ${LANG_ENGLISH} "Also removes Parlo's settings, its sign-in to Discord and its join history."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} $(DESC_UnSecSettings)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${UnSecSettings} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
