// Preloaded into the programs some end-to-end tests start: their flock fails
// with the error QX_FLOCK_FAILS names (EBADF, ENOLCK or EOPNOTSUPP), as on a
// share mounted without locks.

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int flock(int, int) {
  const char* name = std::getenv("QX_FLOCK_FAILS");
  errno = name && std::strcmp(name, "EBADF") == 0    ? EBADF
          : name && std::strcmp(name, "ENOLCK") == 0 ? ENOLCK
                                                     : EOPNOTSUPP;
  return -1;
}
