# The tools' one frozen clock, sourced by the scripts that run the programs at
# a fixed local time (bash only):
#   frozen "2026-12-22 00:05:00" PROGRAM ARGS...   runs it at that moment, frozen
#   frozen_environment WHEN                         prints the NAME=value words
#   clear_faketime_state                            removes what gone processes left
# The time library is faketime's LD_PRELOAD library; its files stay as they
# are (NO_FAKE_STAT), so a file's state reads the same to every process.

faketime_library() {
  local found
  for found in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
    /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -f "$found" ] && { printf '%s\n' "$found"; return 0; }
  done
  echo "frozen-clock.sh: faketime is not installed (bash tools/install-deps.sh test)" >&2
  return 1
}

frozen_environment() {  # frozen_environment WHEN
  printf '%s\n' "LD_PRELOAD=$(faketime_library)" "FAKETIME=$1" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    NO_FAKE_STAT=1
}

frozen() {  # frozen WHEN PROGRAM ARGS...
  local -a words
  mapfile -t words < <(frozen_environment "$1")
  env "${words[@]}" "${@:2}"
}

# The time library keeps a shared segment and a semaphore named after each
# process it runs in, and removes them only when that process ends as it
# expects: a killed process, or one wine's or qemu's loader ends, leaves them.
# Those of processes that are gone are removed.
clear_faketime_state() {
  local file pid
  for file in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$file" ] || continue
    pid=${file##*_}
    kill -0 "$pid" 2>/dev/null || rm -f "$file"
  done
}
