@echo off
rem The night's run of a QuorvaneExchange game: MIDNIGHT, then TALLYGEN when
rem MIDNIGHT succeeded. Everything both programs print (TALLYGEN's progress
rem lines, a failure line of either) is appended to NIGHTLY.LOG in the game
rem folder, after the date and time of the run. Set the two folders here,
rem without a backslash at the end:
set GAME=C:\BBS\QUORVANE
set PROGRAMS=C:\BBS\QUORVANE\BIN

rem Whether cd worked is read from where it led: some command interpreters
rem take the "||" branch even after a cd that worked.
cd /d "%GAME%" 2>nul
if /i not "%CD%"=="%GAME%" (
  echo %DATE% %TIME% NIGHTLY.CMD: cannot enter the game folder %GAME%>> "%~dp0NIGHTLY.LOG"
  exit /b 1
)
echo %DATE% %TIME%>> NIGHTLY.LOG
"%PROGRAMS%\MIDNIGHT.exe" >> NIGHTLY.LOG 2>&1
rem Any status but 0 ends the night: an interrupted program ends with
rem 0xC000013A, which "if errorlevel 1" misses (it is a negative number).
if not "%ERRORLEVEL%"=="0" (
  echo NIGHTLY.CMD: MIDNIGHT ended with status %ERRORLEVEL%; TALLYGEN was not run>> NIGHTLY.LOG
  exit /b %ERRORLEVEL%
)
"%PROGRAMS%\TALLYGEN.exe" >> NIGHTLY.LOG 2>&1
exit /b %ERRORLEVEL%
