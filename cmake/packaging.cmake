# What an install holds beside the two programs, and the Debian package made
# of it. The programs are a game's tools, so they go where Debian keeps games:
# <prefix>/games, with their manual pages in section 6, and the sample game to
# <prefix>/share/games/<package>, where game data lives and where minimal
# systems, which leave out /usr/share/doc, still install it. The README and
# the scheduling examples go to <prefix>/share/doc/<package>.

set(QX_PACKAGE_NAME quorvane-nightly)
set(QX_PACKAGE_MAINTAINER "QuorvaneExchange nightly maintainers <nightly@quorvane.example>"
    CACHE STRING "The Maintainer field of the Debian package and its changelog")
set(QX_GAMES_DIR ${CMAKE_INSTALL_PREFIX}/games)
set(QX_DOC_DIR share/doc/${QX_PACKAGE_NAME})
set(QX_DATA_DIR share/games/${QX_PACKAGE_NAME})

if(WIN32)
  return()  # the Windows zip is put together by tools/release.sh
endif()

# The changelog is dated SOURCE_DATE_EPOCH when it is set (tools/release.sh
# sets the last commit's time), so the same sources make the same package.
string(TIMESTAMP QX_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# gzip -n keeps the file's name and time out of the header.
function(qx_gzip file)
  execute_process(COMMAND gzip -9nkf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

foreach(page MIDNIGHT.6 TALLYGEN.6 quorvane-files.5)
  qx_gzip(${PROJECT_BINARY_DIR}/man/${page})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION share/man/man${section})
endforeach()

set(examples ${PROJECT_BINARY_DIR}/examples)
configure_file(packaging/linux/crontab.in ${examples}/crontab @ONLY)
configure_file(packaging/linux/quorvane-nightly.service.in
               ${examples}/systemd/quorvane-nightly.service @ONLY)
configure_file(packaging/linux/quorvane-nightly.timer.in
               ${examples}/systemd/quorvane-nightly.timer @ONLY)
configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
qx_gzip(${PROJECT_BINARY_DIR}/debian/changelog)

install(FILES README.md packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${QX_DOC_DIR})
install(FILES ${examples}/crontab DESTINATION ${QX_DOC_DIR}/examples)
if(QX_STATIC_PROGRAMS)
  install(FILES packaging/debian/lintian-overrides DESTINATION share/lintian/overrides
          RENAME ${QX_PACKAGE_NAME})
endif()
install(DIRECTORY ${examples}/systemd DESTINATION ${QX_DOC_DIR}/examples)
install(DIRECTORY sample/ DESTINATION ${QX_DATA_DIR}/sample)

# The Debian package: tools/build-package.sh configures with the prefix /usr
# and Debian's build flags for the architecture, then runs cpack.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE triple
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# The armel toolchain's static programs make the armhf package: they run on
# ARMv6 and ARMv7 alike, whatever float ABI the system has.
set(debian_architectures x86_64-linux-gnu=amd64 aarch64-linux-gnu=arm64
                         arm-linux-gnueabihf=armhf arm-linux-gnueabi=armhf i686-linux-gnu=i386)
foreach(pair ${debian_architectures})
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 t)
  if(t STREQUAL triple)
    list(GET pair 1 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  endif()
endforeach()
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  return()  # a compiler for no Debian architecture this package is made for
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "nightly market update and scoreboard for the QuorvaneExchange BBS game")
set(CPACK_PACKAGE_DESCRIPTION "\
QuorvaneExchange is a stock-market game that callers play on a bulletin-board
system. This package holds its two batch programs, which the sysop runs in the
game's folder once a night while nobody is playing:
 - MIDNIGHT moves the market forward one day: the day's news, every price,
   splits and re-issued stocks, the market index and the news log;
 - TALLYGEN writes the scoreboard bulletins, a plain CP437 page and an ANSI
   colour page, with the players ranked by net worth.
Both work on the game's own data files and need no keyboard. A cron line and
a systemd service and timer that run them every night are in the examples,
with a sample game to try them on in /usr/share/games/quorvane-nightly.")
set(CPACK_STRIP_FILES ON)
# Stripped as Debian's packaging helpers strip: the compilers' notes go too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program MIDNIGHT TALLYGEN)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Depends field is read from the programs when cpack runs.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/debian/depends.cmake CONTENT "
set(QX_PROGRAMS \"$<TARGET_FILE:MIDNIGHT>;$<TARGET_FILE:TALLYGEN>\")
set(QX_OBJDUMP \"${CMAKE_OBJDUMP}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/debian-depends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/debian/depends.cmake)
include(CPack)
