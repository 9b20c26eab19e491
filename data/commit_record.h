#pragma once
// Several files that must land together (MIDNIGHT's day, stock and player
// files): the complete new files are made ready, a commit record says which
// temporary file becomes which file and how to know both, and only then are
// they renamed. A run that is stopped part way is finished by the next run of
// either program when the record proves it can be finished, and discarded
// when it cannot.

#include <string>
#include <vector>

#include "data/file_replace.h"

namespace qx {

inline constexpr const char* kCommitRecord = "midnight.commit";

// Replaces every file of `files` (bare names of the current folder, or links
// there) all together. A failure before the record is on disk changes
// nothing; after it, the update is decided and the failure says so.
void replaceFilesCommitted(const std::vector<FileContent>& files, const std::string& recordPath,
                           FileOps& ops = systemFileOps());

struct Recovery {
  enum Outcome { None, Finished, Discarded } outcome = None;
  std::string reason;  // why a record was discarded
};

// What a record left by a stopped run allows: every entry either already in
// place or its temporary file present with the recorded content while its
// target is still the file it replaced: the renames are finished. Anything
// else (a file changed since, a temporary file lost or damaged, a record
// that cannot be read): the record and its temporary files are removed and
// no other file is touched.
Recovery recoverInterruptedCommit(const std::string& recordPath, FileOps& ops = systemFileOps());

}  // namespace qx
