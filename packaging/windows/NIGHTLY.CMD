@echo off
rem The night's run of a QuorvaneExchange game: MIDNIGHT, then TALLYGEN.
rem TALLYGEN runs after a failed MIDNIGHT too, since the standings still
rem change with the day's trades; only an interrupted MIDNIGHT (Ctrl-C) ends
rem the night. NIGHTLY.LOG in the game folder gets, for each run, its date and
rem time, everything both programs print, what MIDNIGHT did (the market moved
rem to a date, or already done for it) and each program's status.
rem
rem From a BBS event batch, start it with CALL:
rem   call C:\BBS\QUORVANE\NIGHTLY.CMD
rem Without CALL the event batch ends with this script and never goes on.
rem Nothing this script sets or changes (folders, variables) outlasts it.
setlocal

rem The game folder. Left empty it is the folder this script is in, whatever
rem letters its name holds: keep the script there and leave it empty. A folder
rem written here may end in a backslash or not, may use / for \, and G: or G:\
rem is the root of drive G:. Letters other than A to Z (such as an umlaut) do
rem not work written here: Notepad saves them in a form that the command
rem interpreter reads as other letters.
set "GAME="
rem The folder of MIDNIGHT.exe and TALLYGEN.exe. Left empty it is the folder
rem this script is in, or its BIN folder when the programs are there.
set "PROGRAMS="
rem How many of the last nights MIDNIGHT keeps in MIDNIGHT.BAK in the game
rem folder, for MIDNIGHT --restore DATE (7 when unset, 0 for none).
set "MIDNIGHT_KEEP_NIGHTS=7"

if not defined GAME set "GAME=%~dp0"
for %%G in ("%GAME%\.") do set "GAME=%%~fG"
if not defined PROGRAMS if not exist "%~dp0MIDNIGHT.exe" set "PROGRAMS=%~dp0BIN"
if not defined PROGRAMS set "PROGRAMS=%~dp0"
for %%P in ("%PROGRAMS%\.") do set "PROGRAMS=%%~fP"

rem Whether the folder was entered is read from where pushd led: some command
rem interpreters report a failure after a change of folder that worked. A
rem \\server\share folder is entered through a drive letter of its own, until
rem the popd at the end.
set "STARTED_IN=%CD%"
pushd "%GAME%" 2>nul
if /i "%CD%"=="%GAME%" goto entered
if /i not "%CD%"=="%STARTED_IN%" goto entered
echo %DATE% %TIME% NIGHTLY.CMD: cannot enter the game folder "%GAME%": it is not there, this user may not open it, or its name was written with letters other than A to Z (leave GAME empty and keep NIGHTLY.CMD in the game folder)>> "%~dp0NIGHTLY.LOG"
exit /b 1
:entered
echo %DATE% %TIME%>> NIGHTLY.LOG
for %%E in (MIDNIGHT TALLYGEN) do if not exist "%PROGRAMS%\%%E.exe" goto no_programs

rem Ctrl-C or Ctrl-Break ends a program with 0xC000013A, which "if errorlevel
rem 1" misses, being negative.
set "INTERRUPTED=-1073741510"
call :day_line BEFORE
"%PROGRAMS%\MIDNIGHT.exe" >> NIGHTLY.LOG 2>&1
set "MIDNIGHT_STATUS=%ERRORLEVEL%"
call :day_line AFTER
call :tell_midnight
if "%MIDNIGHT_STATUS%"=="%INTERRUPTED%" goto interrupted
"%PROGRAMS%\TALLYGEN.exe" >> NIGHTLY.LOG 2>&1
set "TALLYGEN_STATUS=%ERRORLEVEL%"
echo NIGHTLY.CMD: TALLYGEN status %TALLYGEN_STATUS%>> NIGHTLY.LOG
popd
rem The night's status is MIDNIGHT's when it failed, else TALLYGEN's.
if not "%MIDNIGHT_STATUS%"=="0" exit /b %MIDNIGHT_STATUS%
exit /b %TALLYGEN_STATUS%

:interrupted
popd
exit /b %MIDNIGHT_STATUS%

:no_programs
echo NIGHTLY.CMD: MIDNIGHT.exe and TALLYGEN.exe are not both in the programs folder "%PROGRAMS%" (set PROGRAMS at the top of NIGHTLY.CMD)>> NIGHTLY.LOG
popd
exit /b 1

rem The day file's first line (its date) into the variable named, empty when
rem there is none. An empty first line is passed over, but MIDNIGHT dates
rem the file anew then, so what the log says it did is still true.
:day_line
set "%1="
if not exist dayfile.dat exit /b 0
for /f "usebackq delims=" %%L in ("dayfile.dat") do if not defined %1 set "%1=%%L"
exit /b 0

rem What MIDNIGHT did, told by its status and the day file's date before and
rem after. The date is shown through !...!, which takes any character as it is.
:tell_midnight
setlocal EnableDelayedExpansion
if "%MIDNIGHT_STATUS%"=="%INTERRUPTED%" (
  echo NIGHTLY.CMD: MIDNIGHT was interrupted ^(status %INTERRUPTED%^); TALLYGEN was not run>> NIGHTLY.LOG
) else if "%MIDNIGHT_STATUS%"=="0" (
  if "!BEFORE!"=="!AFTER!" (
    echo NIGHTLY.CMD: MIDNIGHT status 0: already done for !AFTER!; the market did not move>> NIGHTLY.LOG
  ) else (
    echo NIGHTLY.CMD: MIDNIGHT status 0: the market moved to !AFTER!>> NIGHTLY.LOG
  )
) else if "!BEFORE!"=="!AFTER!" (
  echo NIGHTLY.CMD: MIDNIGHT failed with status %MIDNIGHT_STATUS%: the market did not move, the day file is still dated !AFTER!>> NIGHTLY.LOG
) else (
  echo NIGHTLY.CMD: MIDNIGHT failed with status %MIDNIGHT_STATUS% after the day file was dated !AFTER!>> NIGHTLY.LOG
)
if not "%MIDNIGHT_STATUS%"=="0" if not "%MIDNIGHT_STATUS%"=="%INTERRUPTED%" (
  echo NIGHTLY.CMD: TALLYGEN runs all the same>> NIGHTLY.LOG
)
endlocal
exit /b 0
