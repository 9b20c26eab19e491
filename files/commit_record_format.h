#pragma once
// The commit record as it is written to disk: a head line, then one line a
// file of tab-separated fields. Records of earlier releases are read too.

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct RecordEntry {
  std::string given;   // the name the run replaced
  std::string target;  // the file it reached
  std::string temp;    // the new version, until renamed
  std::string kept;    // the version replaced, under a second name; empty: none
  long long newSize = 0;
  std::uint64_t newSum = 0;
  long long beforeSize = -1;  // -1: the file was not there
  std::uint64_t beforeSum = 0;
};

// The record of `entries`, as one byte string.
std::string formatRecord(const std::vector<RecordEntry>& entries);

// Reads `bytes` into `entries`: false for anything not a record of ours, with
// the entries read before the fault left in `entries`.
bool parseRecord(const std::string& bytes, std::vector<RecordEntry>& entries);

}  // namespace qx
