#pragma once
// Which file a name given by the game, the configuration or the sysop
// reaches: letter case ignored folder by folder, links followed, and whether
// two names reach the same file.

#include <sys/types.h>

#include <string>

namespace qx {

struct PathParts {
  std::string folder;  // "." for a bare name
  std::string name;
};
PathParts splitPath(const std::string& path);

// `name` in `folder`, written as a path ("." gives the bare name).
std::string joinPath(const std::string& folder, const std::string& name);

// The path with every part matched without regard to case, folder by folder.
// A part that matches exactly one name ignoring case gets that name; more
// than one such name (even when one is spelled exactly) is "Ambiguous file
// name" naming them all. A part that matches nothing stays as given, so a new
// file gets the name as given.
std::string resolvePath(const std::string& path);

// The file a chain of links ends at (the path itself when it is no link),
// relative links taken from the folder of the link. A link to nothing gives
// the path it names; a loop is "Path not found" naming `shown`.
std::string followLinks(const std::string& path, const std::string& shown);

// What makes two names the same file: the file itself when it exists, else
// its folder and its name without regard to case.
struct FileKey {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool folderExists = false;
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  std::string lowerName;
};
FileKey fileKey(const std::string& path);
bool sameFile(const FileKey& a, const FileKey& b);
bool sameFile(const std::string& a, const std::string& b);

std::string lowerAscii(std::string text);

}  // namespace qx
