#pragma once
// Which file a name given by the game, the configuration or the sysop
// reaches: letter case ignored folder by folder, links followed, and whether
// two names reach the same file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qx {

// The names in `folder`, letter case kept; empty when it cannot be listed.
std::vector<std::string> folderNames(const std::string& folder);
// The longest file name `folder` takes.
std::size_t longestName(const std::string& folder);

// A path as the folder and the name in it ("." for a bare name); a folder
// and a name joined into a path. The separators and roots are the system's.
using platform::joinPath;
using platform::PathParts;
using platform::splitPath;

// The path with every part matched without regard to case, folder by folder.
// A part that matches exactly one name ignoring case gets that name; more
// than one such name (even when one is spelled exactly) is "Ambiguous file
// name" naming them all. A part that matches nothing stays as given, so a new
// file gets the name as given.
std::string resolvePath(const std::string& path);

// Every name of `paths` that matches more than one file ignoring case, all
// in one "Ambiguous file name" naming the first and its matches, then each
// other clash with its matches, so one fix mends them all.
void refuseCaseTwins(const std::vector<std::string>& paths);

// The file a chain of links ends at (the path itself when it is no link),
// relative links taken from the folder of the link. A link to nothing gives
// the path it names; a loop is "Path not found" naming `given`.
std::string followLinks(const std::string& path, const std::string& given);

// What makes two names the same file: the file itself when it exists, else
// the folder it would be made in and its name without regard to case.
struct FileKey {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool folderExists = false;
  std::uint64_t folderDevice = 0;
  std::uint64_t folderInode = 0;
  std::string lowerName;
};
FileKey fileKey(const std::string& path);
bool sameFile(const FileKey& a, const FileKey& b);
bool sameFile(const std::string& a, const std::string& b);

std::string lowerAscii(std::string text);

// `length` letters and digits that make a temporary name unlike those of
// other runs at the same moment; a name found taken is tried with another.
std::string randomTag(std::size_t length);

}  // namespace qx
