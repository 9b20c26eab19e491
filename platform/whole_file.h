#pragma once
// The part of reading a whole file that is the same on every system: the
// buffer sized once from the file's length, grown only for a file that grows
// while it is read, and never past the limit.

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace qx::platform {

// `readSome(data, room, error)` reads up to `room` bytes and returns how many
// it read: 0 at the end, below 0 after setting `error`.
template <typename ReadSome>
ReadResult readToEnd(unsigned long long length, std::size_t most, ReadSome readSome) {
  ReadResult result;
  if (length > most) {
    result.outcome = ReadResult::TooLarge;
    return result;
  }
  // One byte more than the length, so the end is seen without growing. A
  // file the system makes as it is read (/proc) tells no length: it starts
  // with a page's room, which holds the small ones in one read.
  constexpr std::size_t kUntoldRoom = 4096;
  std::string& bytes = result.bytes;
  bytes.assign(length > 0 ? static_cast<std::size_t>(length) + 1 : std::min(kUntoldRoom, most + 1),
               '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (done > most) {
        result.outcome = ReadResult::TooLarge;
        bytes.clear();
        return result;
      }
      bytes.resize(std::min(bytes.size() * 2, most + 1));
    }
    const long n = readSome(bytes.data() + done, bytes.size() - done, result.error);
    if (n < 0) {
      bytes.clear();
      return result;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  result.outcome = ReadResult::Read;
  return result;
}

}  // namespace qx::platform
