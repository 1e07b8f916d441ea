; The setup program of Velmora 2.1 for Windows, made with NSIS (makensis, also on Linux):
; scripts/build-setup-windows passes the two builds and where the setup goes.
;
;   makensis -DSETUP_ARCH=amd64|x86 -DBUILD64=.../velmora.scr -DBUILD32=.../velmora.scr
;            -DICON=.../velmora.ico -DOUTDIR=... velmora.nsi
;
; Both setups carry both builds and install the one that fits the system: the 64-bit
; velmora.scr into the 64-bit system folder on 64-bit Windows, the 32-bit one into the system
; folder elsewhere. The 64-bit setup (VelmoraSetup-2.1.exe) runs on 64-bit Windows; the 32-bit
; one (VelmoraSetup-2.1-x86.exe) runs everywhere and reaches past the file-system and registry
; redirection of 32-bit programs where it installs the 64-bit build.
;
; Silent, for administrators:
;   VelmoraSetup-2.1.exe /S [/PHOTOS=C:\Photos] [/ACTIVATE]   exit code 2: the photo folder does
;                                                              not exist, holds no JPEG or has a
;                                                              name the screen saver cannot read;
;                                                              nothing is installed
;   "C:\Program Files\Velmora 2.1\Uninstall.exe" /S

Unicode true
; LogicLib leaves labels unused where a condition is decided when the script is compiled (64-bit
; Windows for the 64-bit setup).
!pragma warning disable 6012
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef SETUP_ARCH
  !define SETUP_ARCH amd64
!endif
!if "${SETUP_ARCH}" == "amd64"
  Target amd64-unicode
  !define SETUP_FILE "VelmoraSetup-2.1.exe"
!else if "${SETUP_ARCH}" == "x86"
  Target x86-unicode
  !define SETUP_FILE "VelmoraSetup-2.1-x86.exe"
!else
  !error "SETUP_ARCH is amd64 or x86"
!endif
!ifndef BUILD64 | BUILD32 | ICON | OUTDIR
  !error "BUILD64, BUILD32, ICON and OUTDIR are given on the command line"
!endif

!define PRODUCT "Velmora 2.1"
!define VERSION "2.1"
!define PUBLISHER "Velmora"
!define DATA_KEY "Software\Velmora 2.1"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora 2.1"
!define DESKTOP_KEY "Control Panel\Desktop"
; What the setup's exit code says when the photo folder cannot be used.
!define EXIT_NO_PHOTOS 2

Name "${PRODUCT}"
OutFile "${OUTDIR}\${SETUP_FILE}"
; Where the uninstaller lives (the 64-bit Program Files on 64-bit Windows, the one Program Files
; elsewhere); the screen saver itself goes into the system folder.
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; The one folder page is the photos': the space the files need is no concern of it.
SpaceTexts none
BrandingText "${PRODUCT}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

Var PhotoFolder
Var PhotoProblem  ; why the chosen folder cannot be used; empty when it can
Var PhotosGiven   ; 1: /PHOTOS= was on the command line
Var ActivateAsked ; 1: /ACTIVATE was on the command line

; ---- Pages -----------------------------------------------------------------------------------

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT}, the screen saver that shows the photos of a folder of your choice.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME

!define MUI_PAGE_HEADER_TEXT "Choose Your Photos"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder whose photos ${PRODUCT} shows."
!define MUI_DIRECTORYPAGE_TEXT_TOP "${PRODUCT} shows the JPEG photos (*.jpg, *.jpeg) of one folder, one after another. To show the photos of another folder, click Browse and choose it. Click Install to start the installation."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Photo folder"
!define MUI_DIRECTORYPAGE_VARIABLE $PhotoFolder
!define MUI_DIRECTORYPAGE_VERIFYONLEAVE
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE PhotoFolderLeave
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_TEXT "${PRODUCT} has been installed. You can choose it in the screen saver settings of Windows at any time."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Make ${PRODUCT} my screen saver"
!define MUI_FINISHPAGE_RUN_FUNCTION Activate
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from your computer: the screen saver and its settings in the registry. Your photo folder and the settings in it stay as they are. Click Uninstall to start."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"
; The folder dialog of the Browse button chooses photos, not where to install.
LangString ^DirBrowseText ${LANG_ENGLISH} "Choose the folder of your photos:"

; ---- Where things go -------------------------------------------------------------------------

; The 64-bit build on 64-bit Windows, in the 64-bit system folder and the 64-bit registry view
; (the views the installed build reads); the 32-bit build elsewhere. A 32-bit setup on 64-bit
; Windows sees the real system folder only with the redirection off.
!macro UseInstalledViews
  ${If} ${RunningX64}
    SetRegView 64
    ${DisableX64FSRedirection}
  ${Else}
    SetRegView 32
  ${EndIf}
!macroend
!macro LeaveInstalledViews
  ${If} ${RunningX64}
    ${EnableX64FSRedirection}
  ${EndIf}
!macroend

; ---- The photo folder ------------------------------------------------------------------------

; Sets $PhotoProblem to the reason why $PhotoFolder cannot be used, or to "" when it holds at
; least one JPEG file the screen saver can open.
Function CheckPhotoFolder
  Push $0
  Push $1
  Push $2
  StrCpy $PhotoProblem ""
  ; The screen saver reads names in the system's code page: a name that does not fit it would
  ; reach the screen saver changed, and the folder would not be found.
  System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w "$PhotoFolder", i -1, p 0, i 0, p 0, *i .r1) i .r0'
  ${If} $PhotoFolder == ""
    StrCpy $PhotoProblem "Please choose the folder that holds your photos."
  ${ElseIf} $1 <> 0
    StrCpy $PhotoProblem "${PRODUCT} cannot open the folder $\"$PhotoFolder$\": its name has characters that ${PRODUCT} cannot read on this system.$\r$\n$\r$\nPlease choose another folder, or give this one a name without such characters."
  ${ElseIfNot} ${FileExists} "$PhotoFolder\*.*"
    StrCpy $PhotoProblem "The folder $\"$PhotoFolder$\" does not exist.$\r$\n$\r$\nPlease choose the folder that holds your photos."
  ${Else}
    StrCpy $PhotoProblem "The folder $\"$PhotoFolder$\" holds no JPEG photos (*.jpg, *.jpeg).$\r$\n$\r$\nPlease choose a folder of photos."
    Push "*.jpg"
    Call FindJpeg
    Pop $2
    ${If} $2 == ""
      Push "*.jpeg"
      Call FindJpeg
      Pop $2
    ${EndIf}
    ${If} $2 != ""
      StrCpy $PhotoProblem ""
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Takes a file pattern; leaves the name of the first file of $PhotoFolder that matches it (not a
; folder), or "".
Function FindJpeg
  Exch $0
  Push $1
  Push $2
  FindFirst $1 $2 "$PhotoFolder\$0"
  ${DoWhile} $2 != ""
    ${IfNot} ${FileExists} "$PhotoFolder\$2\*.*"
      ${Break}
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function PhotoFolderLeave
  Call CheckPhotoFolder
  ${If} $PhotoProblem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$PhotoProblem"
    Abort  ; stays on the page: the user chooses again
  ${EndIf}
FunctionEnd

; ---- The command line ------------------------------------------------------------------------

; Reads /PHOTOS=FOLDER and /ACTIVATE (in any letter case) from the command line as Windows splits
; it, so that /PHOTOS="C:\My Photos" and "/PHOTOS=C:\My Photos" (as scripts quote an argument)
; both give the folder. A quote left at the end (the backslash before a closing quote escapes it)
; is no part of a folder name.
Function ReadOptions
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $PhotosGiven 0
  StrCpy $ActivateAsked 0
  System::Call 'kernel32::GetCommandLineW() p .r0'
  System::Call 'shell32::CommandLineToArgvW(p r0, *i .r1) p .r0'
  ${If} $0 P<> 0
    StrCpy $2 1  ; argument 0 is the program
    ${DoWhile} $2 < $1
      IntOp $3 $2 * ${NSIS_PTR_SIZE}
      IntPtrOp $3 $0 + $3
      System::Call '*$3(p .r3)'
      System::Call 'kernel32::lstrcpynW(w .r4, p r3, i ${NSIS_MAX_STRLEN})'
      StrCpy $3 $4 8
      ${If} $3 == "/PHOTOS="
        StrCpy $PhotoFolder $4 "" 8
        StrCpy $3 $PhotoFolder 1 -1
        ${If} $3 == '"'
          StrCpy $PhotoFolder $PhotoFolder -1
        ${EndIf}
        StrCpy $PhotosGiven 1
      ${ElseIf} $4 == "/ACTIVATE"
        StrCpy $ActivateAsked 1
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    System::Call 'kernel32::LocalFree(p r0)'
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; ---- Install ---------------------------------------------------------------------------------

Function .onInit
  ; The folder: given on the command line, else the one of an earlier install, else the user's
  ; Pictures folder.
  Call ReadOptions
  ${If} $PhotosGiven != 1
    !insertmacro UseInstalledViews
    ReadRegStr $PhotoFolder HKLM "${DATA_KEY}" "DataFolder"
    !insertmacro LeaveInstalledViews
    ${If} $PhotoFolder == ""
      StrCpy $PhotoFolder "$PICTURES"
    ${EndIf}
  ${EndIf}
  ${If} ${Silent}
    Call CheckPhotoFolder
    ${If} $PhotoProblem != ""
      ; Nothing is installed; the exit code tells the administrator's script.
      SetErrorLevel ${EXIT_NO_PHOTOS}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  !insertmacro UseInstalledViews
  SetOutPath "$SYSDIR"
  ${If} ${RunningX64}
    File "/oname=velmora.scr" "${BUILD64}"
  ${Else}
    File "/oname=velmora.scr" "${BUILD32}"
  ${EndIf}
  WriteRegStr HKLM "${DATA_KEY}" "DataFolder" "$PhotoFolder"

  ; Apps & features.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$SYSDIR" "/M=velmora.scr /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\velmora.scr,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\Uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\Uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro LeaveInstalledViews

  ${If} ${Silent}
  ${AndIf} $ActivateAsked == 1
    Call Activate
  ${EndIf}
SectionEnd

; Velmora becomes the screen saver: what "velmora.scr /d" writes (its 8.3 path in system.ini,
; screen saving switched on), and the per-user setting of today's Windows. Written here rather
; than by running velmora.scr /d: that runs the program's whole start-up, which answers anything
; amiss with a message box, and a silent setup must never wait for one.
Function Activate
  !insertmacro UseInstalledViews
  GetFullPathName /SHORT $0 "$SYSDIR\velmora.scr"
  WriteINIStr "$WINDIR\system.ini" "boot" "SCRNSAVE.EXE" "$0"
  ; SPI_SETSCREENSAVEACTIVE, written to the user's settings (SPIF_UPDATEINIFILE)
  System::Call 'user32::SystemParametersInfo(i 17, i 1, p 0, i 1)'
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\velmora.scr"
  !insertmacro LeaveInstalledViews
FunctionEnd

; ---- Uninstall -------------------------------------------------------------------------------

Section "Uninstall"
  !insertmacro UseInstalledViews
  ; No longer the screen saver where it was: a setting that names another one stays.
  GetFullPathName /SHORT $1 "$SYSDIR\velmora.scr"
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$SYSDIR\velmora.scr"
  ${OrIf} $0 == $1
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${EndIf}
  ReadINIStr $0 "$WINDIR\system.ini" "boot" "SCRNSAVE.EXE"
  ${If} $0 == $1
  ${OrIf} $0 == "$SYSDIR\velmora.scr"
    DeleteINIStr "$WINDIR\system.ini" "boot" "SCRNSAVE.EXE"
  ${EndIf}

  Delete /REBOOTOK "$SYSDIR\velmora.scr"
  ; The photo folder and its config.ini are the user's: they stay.
  DeleteRegValue HKLM "${DATA_KEY}" "DataFolder"
  DeleteRegKey /ifempty HKLM "${DATA_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro LeaveInstalledViews

  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
