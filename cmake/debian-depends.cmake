# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the package's Depends field from
# the programs themselves. Linked wholly statically (the packages), they need
# no library at all and the package depends on nothing. Otherwise they need
# the C library at the newest symbol version they use; any other library they
# need stops the package, since the C++ runtime is linked into them.
execute_process(COMMAND ${QX_OBJDUMP} -p ${QX_PROGRAMS} OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${QX_OBJDUMP} could not read ${QX_PROGRAMS}")
endif()

string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dynamic}")
foreach(entry ${needed})
  string(REGEX REPLACE "^NEEDED +" "" library "${entry}")
  if(NOT library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9])$")
    message(FATAL_ERROR "The programs need ${library}: the package may depend on the C library only")
  endif()
endforeach()

string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${dynamic}")
if(NOT needed AND NOT versions)
  return()  # statically linked: no Depends
endif()
if(NOT versions)
  message(FATAL_ERROR "No C library symbol versions found in ${QX_PROGRAMS}")
endif()
set(newest 0)
foreach(v ${versions})
  string(REPLACE "GLIBC_" "" v ${v})
  if(v VERSION_GREATER newest)
    set(newest ${v})
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
