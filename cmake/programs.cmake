# The C++ runtime linked into each program: a nightly batch run starts as
# fast as a C program and needs nothing installed beside the C library.
# On Windows everything is linked in (the threads library too), so each .exe
# imports only the system's own DLLs.
function(link_runtime_statically target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
