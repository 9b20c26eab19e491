@echo off
rem The night's run of a QuorvaneExchange game: MIDNIGHT, then TALLYGEN when
rem MIDNIGHT succeeded. Everything both programs print (TALLYGEN's progress
rem lines, a failure line of either) is appended to NIGHTLY.LOG in the game
rem folder, after the date and time of the run. Set the two folders here:
set GAME=C:\BBS\QUORVANE
set PROGRAMS=C:\BBS\QUORVANE\BIN

cd /d "%GAME%" || exit /b 1
echo %DATE% %TIME% >> NIGHTLY.LOG
"%PROGRAMS%\MIDNIGHT.exe" >> NIGHTLY.LOG 2>&1
if errorlevel 1 exit /b %ERRORLEVEL%
"%PROGRAMS%\TALLYGEN.exe" >> NIGHTLY.LOG 2>&1
exit /b %ERRORLEVEL%
