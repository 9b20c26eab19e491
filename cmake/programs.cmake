# The C++ runtime linked into each program: a nightly batch run starts as
# fast as a C program and needs nothing installed beside the C library.
# On Windows everything is linked in (the threads library too), so each .exe
# imports only the system's own DLLs.
# QX_STATIC_PROGRAMS (the packages and archives) links the C library in too:
# the programs then need nothing of the system but the kernel and the time
# zone files, so one build runs on every Linux of its architecture, old
# distributions included.
option(QX_STATIC_PROGRAMS "Link the programs wholly statically" OFF)
function(link_runtime_statically target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  if(WIN32 OR QX_STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# On Windows each program carries a version resource (from project(VERSION))
# and a manifest: the Windows versions it is made for, and long-path
# awareness, so that paths past 260 characters work where Windows allows it.
function(add_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(QX_PROGRAM ${target})
  set(QX_PROGRAM_DESCRIPTION "${description}")
  set(QX_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
