; KORVANDEL-setup.exe: puts the start-up program, the connection window
; program and the update service into C:\Program Files\KORVANDEL, where
; the client and its update packages live, registers the update service
; (which installs the signed updates there, so users need no right to
; change the folder), adds the Start-menu shortcuts,
; optionally writes the update settings given on the command line as the
; machine's settings (every user of the computer reads them, unless the
; user has set a value of their own), and registers an uninstaller that
; takes away only what this setup put down.
;
; makensis defines (scripts/lib/make-windows-setup.sh passes them):
;   PROGRAM_DIR   folder holding KORVANDEL.exe, KORVANDEL-connect.exe and
;                 KORVANDEL-update-service.exe
;   OUT_FILE      the setup to write
;   VERSION       four-part version, VERSION_TEXT the one users see
;   SOURCE_DIR    the source tree (icon, side picture)

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WordFunc.nsh
!include Util.nsh
!include x64.nsh

!define PRODUCT "KORVANDEL"
!define PRODUCT_SHOWN "KORVANDEL™ BootStrap"
!define COMPANY "KORVANDEL Fleet Systems"
!define UNINSTALLER "KORVANDEL-uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVANDEL"
!define SETTINGS_KEY "Software\QVD\KORVANDEL"
; Why a run was refused or failed, for silent runs that show no box.
!define SETUP_LOG "KORVANDEL-setup.log"
; What the update service trusts, below HKLM: users cannot change it.
!define MACHINE_UPDATE_KEY "Software\QVD\KORVANDEL\Update"
!define SERVICE_PROGRAM "KORVANDEL-update-service.exe"
; The users' group by its well-known SID: its name differs by language.
!define USERS_SID "*S-1-5-32-545"

Name "${PRODUCT_SHOWN}"
OutFile "${OUT_FILE}"
; The launcher keeps the client's packages at this fixed place, so the
; folder is not offered for change, and /D= is refused.
InstallDir "$PROGRAMFILES64\KORVANDEL"
BrandingText "${COMPANY}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
; The product name the programs' own version blocks carry.
VIAddVersionKey ProductName "${PRODUCT}™"
VIAddVersionKey ProductVersion "${VERSION_TEXT}"
VIAddVersionKey FileVersion "${VERSION_TEXT}"
VIAddVersionKey FileDescription "${PRODUCT_SHOWN} setup"
VIAddVersionKey CompanyName "${COMPANY}"
VIAddVersionKey LegalCopyright "Copyright (C) 2026 ${COMPANY}"
VIAddVersionKey OriginalFilename "KORVANDEL-setup.exe"

!define MUI_ICON "${SOURCE_DIR}\app\resources\korvandel.ico"
!define MUI_UNICON "${SOURCE_DIR}\app\resources\korvandel.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SOURCE_DIR}\packaging\windows\setup_side.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SOURCE_DIR}\packaging\windows\setup_side.bmp"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "Install ${PRODUCT_SHOWN} ${VERSION_TEXT}"
!define MUI_WELCOMEPAGE_TEXT "This puts the KORVANDEL start-up program into $INSTDIR, next to the KORVANDEL client, and adds it to the Start menu.$\r$\n$\r$\nAll users of this computer may then update the client from there without administrator rights.$\r$\n$\r$\nThe update server settings given on the setup's command line serve every user of this computer; a user may still set values of their own.$\r$\n$\r$\nClick Install to continue."
!define MUI_FINISHPAGE_TITLE "${PRODUCT_SHOWN} is installed"
!define MUI_FINISHPAGE_TEXT "Start the client with KORVANDEL in the Start menu.$\r$\n$\r$\nThe FTP password is never kept in the settings: store it in each user's Credential Manager with$\r$\ncmdkey /generic:KORVANDEL/ftp/<host> /user:<name> /pass"
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_UNFINISHPAGE_NOAUTOCLOSE

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Settings given on the command line; empty when not given.
Var Host
Var HttpPort
Var FtpPort
Var FtpUser
Var FtpTls
Var FtpCaFile
Var PackageUrl
Var PackageCaFile
Var PublisherKey
Var AutoUpdate
Var SupportMail
Var SupportPhone
Var AnySetting
Var Problem
Var LogText
Var SilentAsked

; Adds a line, stamped with the local time, to the setup's log in the
; machine's application data (C:\ProgramData\KORVANDEL), which a silent run
; leaves as its only word. Needs SetShellVarContext all.
!macro LogLine text
  ; Taken first: the text may name registers the time below overwrites.
  StrCpy $LogText "${text}"
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  CreateDirectory "$APPDATA\KORVANDEL"
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  FileOpen $7 "$APPDATA\KORVANDEL\${SETUP_LOG}" a
  ${IfNot} ${Errors}
    FileSeek $7 0 END
    FileWrite $7 "$2-$1-$0 $4:$5:$6 $LogText$\r$\n"
    FileClose $7
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
!macroend

; Ends the setup with a message: in a box, and in the setup's log, which
; is all a silent run leaves.
!macro Refuse text
  !insertmacro LogLine "refused, exit status 2: ${text}"
  MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

; When argument $R1 is /NAME=value, puts the value into var and goes on to
; the next argument.
!macro TakeOption name var
  StrLen $R3 "/${name}="
  StrCpy $R4 $R1 $R3
  ${If} $R4 == "/${name}="
    StrCpy ${var} $R1 "" $R3
    StrCpy $AnySetting 1
    ${If} ${var} == ""
      StrCpy $Problem "/${name}= needs a value."
    ${EndIf}
    Goto next_argument
  ${EndIf}
!macroend

; Sets SilentAsked when any argument is /S in either case, so the run is
; made silent before anything can show a box: the installer itself takes
; only the capital one, and a lower-case one after a refused option must
; not leave an unattended run waiting on that box.
Function FindSilentSwitch
  StrCpy $SilentAsked 0
  System::Call 'kernel32::GetCommandLineW() p .R0'
  System::Call 'shell32::CommandLineToArgvW(p R0, *i .R5) p .R6'
  ${If} $R6 P= 0
    Return
  ${EndIf}
  StrCpy $R2 1
  ${DoWhile} $R2 < $R5
    IntPtrOp $R7 $R2 * ${NSIS_PTR_SIZE}
    IntPtrOp $R7 $R6 + $R7
    System::Call '*$R7(p .R8)'
    System::Call 'kernel32::lstrcpynW(w .R1, p R8, i 3)'
    System::Call 'kernel32::lstrlenW(p R8) i .R9'
    ; Case-blind, as every comparison here.
    ${If} $R9 == 2
    ${AndIf} $R1 == "/S"
      StrCpy $SilentAsked 1
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  System::Call 'kernel32::LocalFree(p R6)'
FunctionEnd

; Reads the settings from the command line, split into arguments by the
; system's own rules, so /KEY="a b/c" and "/KEY=a b/c" mean the same. An
; argument the setup does not know stops it: a mistyped option must not
; be dropped without a word.
Function ReadCommandLine
  System::Call 'kernel32::GetCommandLineW() p .R0'
  System::Call 'shell32::CommandLineToArgvW(p R0, *i .R5) p .R6'
  ${If} $R6 P= 0
    StrCpy $Problem "The command line cannot be read."
    Return
  ${EndIf}
  StrCpy $R2 1
  ${DoWhile} $R2 < $R5
    IntPtrOp $R7 $R2 * ${NSIS_PTR_SIZE}
    IntPtrOp $R7 $R6 + $R7
    System::Call '*$R7(p .R8)'
    System::Call 'kernel32::lstrlenW(p R8) i .R9'
    ${If} $R9 >= ${NSIS_MAX_STRLEN}
      StrCpy $Problem "An argument is longer than ${NSIS_MAX_STRLEN} characters."
      ${Break}
    ${EndIf}
    System::Call 'kernel32::lstrcpynW(w .R1, p R8, i ${NSIS_MAX_STRLEN})'
    ; The setup's own switches: silent (in either case, see
    ; FindSilentSwitch), and no check of its own data.
    ${If} $R1 == "/S"
    ${OrIf} $R1 == "/NCRC"
      Goto next_argument
    ${EndIf}
    StrCpy $R4 $R1 3
    ${If} $R4 == "/D="
      StrCpy $Problem "The installation folder cannot be changed: the client and its updates live in $INSTDIR."
      ${Break}
    ${EndIf}
    StrCpy $R4 $R1 13
    ${If} $R4 == "/FTPPASSWORD="
      StrCpy $Problem "The FTP password is never written to the settings. Store it in each user's Credential Manager instead:$\r$\ncmdkey /generic:KORVANDEL/ftp/<host> /user:<name> /pass"
      ${Break}
    ${EndIf}
    !insertmacro TakeOption HOST $Host
    !insertmacro TakeOption HTTPPORT $HttpPort
    !insertmacro TakeOption FTPPORT $FtpPort
    !insertmacro TakeOption FTPUSER $FtpUser
    !insertmacro TakeOption FTPTLS $FtpTls
    !insertmacro TakeOption FTPCAFILE $FtpCaFile
    !insertmacro TakeOption PACKAGEURL $PackageUrl
    !insertmacro TakeOption PACKAGECAFILE $PackageCaFile
    !insertmacro TakeOption KEY $PublisherKey
    !insertmacro TakeOption AUTOUPDATE $AutoUpdate
    !insertmacro TakeOption EMAIL $SupportMail
    !insertmacro TakeOption PHONE $SupportPhone
    StrCpy $Problem "Unknown option: $R1$\r$\nKnown: /S /HOST= /HTTPPORT= /FTPPORT= /FTPUSER= /FTPTLS= /FTPCAFILE= /PACKAGEURL= /PACKAGECAFILE= /KEY= /AUTOUPDATE= /EMAIL= /PHONE="
    ${Break}
  next_argument:
    IntOp $R2 $R2 + 1
  ${Loop}
  System::Call 'kernel32::LocalFree(p R6)'
FunctionEnd

; A port: a whole number from 1 to 65535, or not given.
!macro CheckPort var name
  ${If} ${var} != ""
    IntOp $0 ${var} + 0
    ${If} "$0" != "${var}"
    ${OrIf} $0 < 1
    ${OrIf} $0 > 65535
      StrCpy $Problem "/${name}= must be a port number from 1 to 65535."
    ${EndIf}
  ${EndIf}
!macroend

; A switch: 0 or 1, or not given.
!macro CheckSwitch var name
  ${If} ${var} != ""
  ${AndIf} ${var} != "0"
  ${AndIf} ${var} != "1"
    StrCpy $Problem "/${name}= must be 0 or 1."
  ${EndIf}
!macroend

Function .onInit
  Call FindSilentSwitch
  ${If} $SilentAsked == 1
    SetSilent silent
  ${EndIf}
  SetShellVarContext all
  ${IfNot} ${RunningX64}
    !insertmacro Refuse "${PRODUCT_SHOWN} needs 64-bit Windows."
  ${EndIf}
  SetRegView 64
  StrCpy $INSTDIR "$PROGRAMFILES64\KORVANDEL"

  StrCpy $AnySetting 0
  StrCpy $Problem ""
  Call ReadCommandLine
  !insertmacro CheckPort $HttpPort HTTPPORT
  !insertmacro CheckPort $FtpPort FTPPORT
  !insertmacro CheckSwitch $FtpTls FTPTLS
  !insertmacro CheckSwitch $AutoUpdate AUTOUPDATE
  ; A key cut short (by a stray quote, say) would match no package ever.
  ${If} $PublisherKey != ""
    StrCpy $0 $PublisherKey 24 -24
    StrCpy $1 $PublisherKey 26
    ${If} $0 != "-----END PUBLIC KEY-----"
    ${OrIf} $1 != "-----BEGIN PUBLIC KEY-----"
      StrCpy $Problem '/KEY= must be the whole public key in PEM form, in double quotes: /KEY="-----BEGIN PUBLIC KEY-----...-----END PUBLIC KEY-----"'
    ${EndIf}
  ${EndIf}
  ${If} $Problem != ""
    !insertmacro Refuse "$Problem"
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Writes one setting as the machine's, in the 64-bit view the programs
; read. Only text values: the program reads nothing else.
!macro PutSetting section name value
  ${If} ${value} != ""
    WriteRegStr HKLM "${SETTINGS_KEY}\${section}" "${name}" "${value}"
  ${EndIf}
!macroend

; Takes away the programs this run put down, the service's registration first.
!macro RemovePrograms
  ExecWait '"$INSTDIR\${SERVICE_PROGRAM}" /unregister'
  Delete "$INSTDIR\KORVANDEL.exe"
  Delete "$INSTDIR\KORVANDEL-connect.exe"
  Delete "$INSTDIR\${SERVICE_PROGRAM}"
  Delete "$INSTDIR\${UNINSTALLER}"
!macroend

; Runs icacls with the given arguments; on failure says why, takes away
; the programs when this run has put them down (remove_programs 1) and
; ends with exit status 3.
!macro Icacls arguments remove_programs
  nsExec::ExecToStack '"$SYSDIR\icacls.exe" ${arguments}'
  Pop $0
  Pop $1
  ${If} $0 != "0"
    DetailPrint "icacls: $1"
    !insertmacro LogLine "failed, exit status 3: icacls ended with $0 setting who may change the files in $INSTDIR: $1"
    MessageBox MB_OK|MB_ICONSTOP "Could not set who may change the files in $INSTDIR (icacls ended with $0).$\r$\n$1" /SD IDOK
    !if ${remove_programs} == 1
      !insertmacro RemovePrograms
    !endif
    RMDir "$INSTDIR"
    SetErrorLevel 3
    Quit
  ${EndIf}
!macroend

; The folder's own programs stay the administrators': users run them, and
; no one else replaces the program every user starts, the service that
; runs as the system or the uninstaller an administrator runs.
!define OWN_PROGRAM_RIGHTS "/inheritance:r /grant:r *S-1-5-18:(F) *S-1-5-32-544:(F) ${USERS_SID}:(RX)"

Section "Install"
  CreateDirectory "$INSTDIR"
  ; Updates are installed by the update service: the folder keeps the
  ; rights it inherits (users read and run), and a right to change it that
  ; an earlier setup gave the local Users group is taken back.
  DetailPrint "Keeping $INSTDIR for administrators to change"
  !insertmacro Icacls '"$INSTDIR" /remove:g ${USERS_SID}' 0

  ; Named in full rather than through SetOutPath, which would make the
  ; folder this process's working folder and keep it from being removed.
  File "/oname=$INSTDIR\KORVANDEL.exe" "${PROGRAM_DIR}\KORVANDEL.exe"
  File "/oname=$INSTDIR\KORVANDEL-connect.exe" "${PROGRAM_DIR}\KORVANDEL-connect.exe"
  File "/oname=$INSTDIR\${SERVICE_PROGRAM}" "${PROGRAM_DIR}\${SERVICE_PROGRAM}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  DetailPrint "Keeping the programs themselves for administrators to change"
  !insertmacro Icacls '"$INSTDIR\KORVANDEL.exe" ${OWN_PROGRAM_RIGHTS}' 1
  !insertmacro Icacls '"$INSTDIR\KORVANDEL-connect.exe" ${OWN_PROGRAM_RIGHTS}' 1
  !insertmacro Icacls '"$INSTDIR\${SERVICE_PROGRAM}" ${OWN_PROGRAM_RIGHTS}' 1
  !insertmacro Icacls '"$INSTDIR\${UNINSTALLER}" ${OWN_PROGRAM_RIGHTS}' 1

  ; The service reads only the machine's key: the folder it serves, and the
  ; publisher key among the machine's settings below. Settings an earlier
  ; setup or an administrator wrote there stay.
  WriteRegStr HKLM "${MACHINE_UPDATE_KEY}" "ProgramFolder" "$INSTDIR"
  DetailPrint "Registering the update service"
  ExecWait '"$INSTDIR\${SERVICE_PROGRAM}" /register' $0
  ${If} $0 != "0"
    !insertmacro LogLine "failed, exit status 3: the update service could not be registered (error $0)"
    MessageBox MB_OK|MB_ICONSTOP "Could not register the KORVANDEL Update Service (error $0)." /SD IDOK
    DeleteRegValue HKLM "${MACHINE_UPDATE_KEY}" "ProgramFolder"
    DeleteRegKey /ifempty HKLM "${MACHINE_UPDATE_KEY}"
    !insertmacro RemovePrograms
    RMDir "$INSTDIR"
    SetErrorLevel 3
    Quit
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\KORVANDEL"
  CreateShortcut "$SMPROGRAMS\KORVANDEL\KORVANDEL.lnk" "$INSTDIR\KORVANDEL.exe" "" \
                 "$INSTDIR\KORVANDEL.exe" 0 SW_SHOWNORMAL "" "Start the KORVANDEL client"
  CreateShortcut "$SMPROGRAMS\KORVANDEL\Connect and Sign On.lnk" "$INSTDIR\KORVANDEL-connect.exe" "" \
                 "$INSTDIR\KORVANDEL-connect.exe" 0 SW_SHOWNORMAL "" "Dial up, sign on and start the client"

  ${If} $AnySetting == 1
    DetailPrint "Writing the update settings for every user of this computer"
    !insertmacro PutSetting General AutoUpdate $AutoUpdate
    !insertmacro PutSetting Update ServerHost $Host
    !insertmacro PutSetting Update HttpPort $HttpPort
    !insertmacro PutSetting Update FtpPort $FtpPort
    !insertmacro PutSetting Update FtpUser $FtpUser
    !insertmacro PutSetting Update FtpRequireTls $FtpTls
    !insertmacro PutSetting Update FtpCaFile $FtpCaFile
    !insertmacro PutSetting Update PackageUrl $PackageUrl
    !insertmacro PutSetting Update PackageCaFile $PackageCaFile
    !insertmacro PutSetting Update PublisherKey $PublisherKey
    !insertmacro PutSetting Support EMail $SupportMail
    !insertmacro PutSetting Support Telephone $SupportPhone
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_SHOWN}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\KORVANDEL.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=KORVANDEL*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Takes away what the setup put down. The client (kv32.exe), the packages
; and the shell file that updates bring stay, and so does the folder while
; they are in it; the settings stay too, the machine's and the users'
; (they may have been changed since, and a new setup finds them again).
Section "Uninstall"
  ; The service goes first, so nothing is being replaced while the rest goes.
  ExecWait '"$INSTDIR\${SERVICE_PROGRAM}" /unregister'
  Delete "$INSTDIR\${SERVICE_PROGRAM}"
  DeleteRegValue HKLM "${MACHINE_UPDATE_KEY}" "ProgramFolder"
  DeleteRegKey /ifempty HKLM "${MACHINE_UPDATE_KEY}"
  DeleteRegKey /ifempty HKLM "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKLM "Software\QVD"
  Delete "$SMPROGRAMS\KORVANDEL\KORVANDEL.lnk"
  Delete "$SMPROGRAMS\KORVANDEL\Connect and Sign On.lnk"
  RMDir "$SMPROGRAMS\KORVANDEL"

  Delete "$INSTDIR\KORVANDEL.exe"
  Delete "$INSTDIR\KORVANDEL-connect.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  ; The settings file earlier setups left for users to import.
  Delete "$APPDATA\KORVANDEL\KORVANDEL-settings.reg"
  Delete "$APPDATA\KORVANDEL\${SETUP_LOG}"
  RMDir "$APPDATA\KORVANDEL"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
