# The C++ runtime linked into each program: a nightly batch run starts as
# fast as a C program and needs nothing installed beside the C library.
function(link_runtime_statically target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
