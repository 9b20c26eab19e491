// The platform layer on Linux and other POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/whole_file.h"

namespace qx::platform {

namespace {

// Carries out the platform layer's calls with POSIX system calls and keeps errno values inside. A
// failing call goes through lastError, which sorts errno into one ErrorKind here and keeps the
// system's wording beside it; codes without a case become Other. File handles are plain
// descriptors, so what createNewFile, openFolder or tryLockFolder hands out stays open until
// closeFile. Reading goes through readWholeFile, which also feeds the mount table and the account
// files to the helpers behind checkRenamable, actAsFolderOwner and userName. The state kept
// between calls is the mount list, read once, and the count of resumes.
ErrorKind kindOf(int err) {
  switch (err) {
    case 0:
      return ErrorKind::None;
    case ENOENT:
      return ErrorKind::NotFound;
    case ENOTDIR:
    // ELOOP is also what open() gives when O_NOFOLLOW meets a link, so readWholeFile with
    // Links::Keep reports a link as PathNotFound.
    case ELOOP:
      return ErrorKind::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return ErrorKind::AccessDenied;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::DiskFull;
    case ENAMETOOLONG:
      return ErrorKind::NameTooLong;
    case ENXIO:
    case ENODEV:
      return ErrorKind::Unavailable;
    case EEXIST:
      return ErrorKind::Exists;
    default:
      return ErrorKind::Other;
  }
}

Error errorFrom(int err) {
  return {kindOf(err), std::strerror(err)};
}

// Must be called straight after the failing call, because any later system call, a close()
// included, may overwrite errno.
Error lastError() {
  return errorFrom(errno);
}

// Narrowing loses nothing: the handles made here come from open(), which returns an int, and its
// -1 on failure equals kNoFile.
int fd(FileHandle file) {
  return static_cast<int>(file);
}

FileKind kindOfMode(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return FileKind::Regular;
    case S_IFDIR:
      return FileKind::Folder;
    case S_IFLNK:
      return FileKind::Link;
    case S_IFCHR:
      return FileKind::CharDevice;
    case S_IFBLK:
      return FileKind::BlockDevice;
    case S_IFIFO:
      return FileKind::Fifo;
    case S_IFSOCK:
      return FileKind::Socket;
    default:
      return FileKind::Other;
  }
}

// The widening comes before the multiplication, so a 32-bit time_t cannot overflow: 1 s and
// 500000000 ns give 1500000000.
long long nanos(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

FileStatus statusFrom(const struct stat& st) {
  FileStatus s;
  s.exists = true;
  s.kind = kindOfMode(st.st_mode);
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<long long>(st.st_size);
  s.modifiedNanos = nanos(st.st_mtim);
  s.changedNanos = nanos(st.st_ctim);
  s.owner = st.st_uid;
  s.group = st.st_gid;
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
  // 0100644 becomes 0644.
  s.mode = st.st_mode & 07777;
  return s;
}

// The default FileStatus has `exists` false, which is the failure sign for callers that pass no
// `error`. Any failure lands here, so only the error tells a missing file from an unreachable one.
FileStatus failedStatus(Error* error) {
  if (error) *error = lastError();
  return {};
}

}  // namespace

Error errorOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None:
      return {};
    case ErrorKind::NotFound:
      return errorFrom(ENOENT);
    case ErrorKind::PathNotFound:
      return errorFrom(ENOTDIR);
    case ErrorKind::AccessDenied:
      return errorFrom(EACCES);
    case ErrorKind::ReadOnly:
      // No errno maps to ReadOnly in kindOf, so the kind is set directly and the text stays empty.
      return {ErrorKind::ReadOnly, {}};
    case ErrorKind::Busy:
      // EBUSY has no case in kindOf and would come back as Other through errorFrom, so the kind is
      // paired with its text by hand.
      return {ErrorKind::Busy, std::strerror(EBUSY)};
    case ErrorKind::MountPoint:
      return {ErrorKind::MountPoint, {}};
    case ErrorKind::Unavailable:
      return errorFrom(ENXIO);
    case ErrorKind::DiskFull:
      return errorFrom(ENOSPC);
    case ErrorKind::NameTooLong:
      return errorFrom(ENAMETOOLONG);
    case ErrorKind::Exists:
      return errorFrom(EEXIST);
    case ErrorKind::Other:
      break;
  }
  return errorFrom(EIO);
}

FileStatus statusOf(const std::string& path, Links links, Error* error) {
  struct stat st;
  // stat() looks through a link to its target, while lstat() describes the link itself. A link
  // whose target is gone therefore exists with Links::Keep and fails with Links::Follow.
  const int failed =
      links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (failed != 0) return failedStatus(error);
  return statusFrom(st);
}

FileStatus statusOf(FileHandle file, Error* error) {
  struct stat st;
  if (::fstat(fd(file), &st) != 0) return failedStatus(error);
  return statusFrom(st);
}

std::optional<std::string> readLink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  // Some links, such as those under /proc, report size 0, so 4096 stands in for an unknown length.
  // The buffer is one byte larger than the reported size: a 5-byte target gets 6.
  std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return std::nullopt;
  // readlink() writes no terminating zero; the returned count is the real length and cuts off the
  // unused bytes.
  target.resize(static_cast<std::size_t>(n));
  return target;
}

ReadResult readWholeFile(const std::string& path, std::size_t most, Links links) {
  ReadResult result;
  // Non-blocking, so that a FIFO in a file's place is refused rather than waited on.
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                            (links == Links::Keep ? O_NOFOLLOW : 0));
  if (file < 0) {
    result.error = lastError();
    return result;
  }
  // Closes the descriptor on every return below. The error is stored in `result` before this
  // destructor runs, so close() cannot disturb the errno it came from.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{file};
  // The type is checked on the open descriptor, not on the path, so the file examined is the very
  // one that is read even if the name is replaced meanwhile.
  struct stat st;
  if (::fstat(file, &st) != 0) {
    result.error = lastError();
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    // open() for reading succeeds on a folder, so the failure is made here with EISDIR, which
    // kindOf turns into AccessDenied.
    result.error = errorFrom(EISDIR);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.outcome = ReadResult::NotRegular;
    result.kind = kindOfMode(st.st_mode);
    return result;
  }
  return readToEnd(static_cast<unsigned long long>(st.st_size), most,
                   [file](char* data, std::size_t room, Error& error) -> long {
                     // A read interrupted by a signal before it got any bytes is repeated. Zero or
                     // more bytes go back as the count, and a real failure goes back as a negative
                     // number with `error` filled in.
                     for (;;) {
                       const ssize_t n = ::read(file, data, room);
                       if (n >= 0 || errno != EINTR) {
                         if (n < 0) error = lastError();
                         return static_cast<long>(n);
                       }
                     }
                   });
}

// O_EXCL makes the check and the creation one step, so of two runs asking for the same name only
// one gets it and the other sees Exists. The process's umask may still clear bits of `mode`.
Error createNewFile(const std::string& path, unsigned mode, FileHandle& file) {
  const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode));
  file = opened;
  return opened < 0 ? lastError() : Error{};
}

// Neither O_CREAT nor O_TRUNC is given: a missing name fails and existing contents are not cut.
// O_NOCTTY keeps a terminal opened here from becoming the controlling terminal.
Error openForWriting(const std::string& path, FileHandle& file) {
  const int opened = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  file = opened;
  return opened < 0 ? lastError() : Error{};
}

// May write fewer bytes than asked, so the caller must go on from `bytes`. EINTR means nothing was
// written yet, which makes repeating the same call harmless.
Written writeSome(FileHandle file, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd(file), data, size);
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, lastError()};
  }
}

Error syncFile(FileHandle file) {
  return ::fsync(fd(file)) == 0 ? Error{} : lastError();
}

void startWriteBack(FileHandle file) {
  ::sync_file_range(fd(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Error closeFile(FileHandle file) {
  return ::close(fd(file)) == 0 ? Error{} : lastError();
}

// O_DIRECTORY refuses anything but a folder. Read access is enough, since the handle serves
// syncFile, not writing.
Error openFolder(const std::string& folder, FileHandle& handle) {
  const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  handle = opened;
  return opened < 0 ? lastError() : Error{};
}

Error keepOwnerAndMode(FileHandle file, const FileStatus& old) {
  if (::fchown(fd(file), old.owner, old.group) != 0) {
    [[maybe_unused]] int ignored = ::fchown(fd(file), static_cast<uid_t>(-1), old.group);
  }
  const mode_t mode = old.mode & 07777;
  if (::fchmod(fd(file), mode) == 0) return {};
  const int err = errno;
  // A file system that keeps no modes at all (FAT and exFAT through FUSE) has
  // no such call: the file goes without, as cp's copy does. One that refuses
  // the change (vfat) gives every file the one mode of its mount, so the new
  // file already has it; anything else is a real refusal and stops the run.
  if (err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP) return {};
  struct stat now;
  if (err == EPERM && ::fstat(fd(file), &now) == 0 && (now.st_mode & 07777) == mode) return {};
  return errorFrom(err);
}

// rename() replaces the name atomically within one file system; across two it fails. A link at
// `to` is itself replaced, not the file it points to.
Error renameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? Error{} : lastError();
}

Error removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? Error{} : lastError();
}

// link() fails with EEXIST when `name` is taken, even by a link, so it never overwrites anything.
Error linkFile(const std::string& existing, const std::string& name) {
  return ::link(existing.c_str(), name.c_str()) == 0 ? Error{} : lastError();
}

Error makeFolder(const std::string& path) {
  // Only its maker writes in it, whatever the umask: what is planted in a
  // folder of kept files would be put back as the game's.
  return ::mkdir(path.c_str(), 0755) == 0 ? Error{} : lastError();
}

namespace {

// /proc/self/mountinfo writes a blank, a tab, a newline and a backslash in a
// mount point as three octal digits after a backslash.
std::string unescapeMountPoint(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash too near the end to have three characters after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // For "/my\040dir" the digits 040 are octal for 32, a blank. Skipping 3 here and 1 in the
        // loop header lands on the "d", giving "/my dir".
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Whether `full` (a path from the root, links resolved) is a mount point of
// this process: a file bound over another has the same device as its folder,
// so only the mount table tells.
bool listedAsMountPoint(const std::string& full) {
  // The mount table is read once a run: a run's files do not move between
  // mounts while it holds the game folder.
  static const std::vector<std::string> mountPoints = [] {
    std::vector<std::string> points;
    const ReadResult table = readWholeFile("/proc/self/mountinfo", 4u << 20);
    // An unreadable table leaves the list empty for the rest of the run, so no path is then found
    // in it.
    if (table.outcome != ReadResult::Read) return points;
    std::size_t start = 0;
    while (start < table.bytes.size()) {
      std::size_t end = table.bytes.find('\n', start);
      if (end == std::string::npos) end = table.bytes.size();
      const std::string line = table.bytes.substr(start, end - start);
      start = end + 1;
      // id, parent, major:minor, root, mount point, ...
      std::size_t field = 0, at = 0;
      // Passing four blanks leaves `at` at the start of the fifth field: in "36 35 98:0 / /mnt rw"
      // that is "/mnt". A line with fewer fields ends with npos and is skipped.
      for (; field < 4 && at != std::string::npos; ++field) {
        at = line.find(' ', at);
        if (at != std::string::npos) ++at;
      }
      if (at == std::string::npos) continue;
      const std::size_t stop = line.find(' ', at);
      points.push_back(
          unescapeMountPoint(line.substr(at, stop == std::string::npos ? stop : stop - at)));
    }
    return points;
  }();
  return std::find(mountPoints.begin(), mountPoints.end(), full) != mountPoints.end();
}

// Whether the path is where something is mounted: the kernel says so in one
// call where it can (Linux 5.8 and later), the mount table says it elsewhere.
bool isMountRoot(const std::string& path) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
  struct statx sx {};
  // The mask says whether the kernel reports this attribute at all. Without that check, a clear
  // bit from an older kernel would read as "not a mount point" and the mount table would never be
  // asked.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#endif
  char full[PATH_MAX];
  // The table lists full paths, so the name is resolved first; a path that cannot be resolved
  // counts as not mounted.
  return ::realpath(path.c_str(), full) && listedAsMountPoint(full);
}

}  // namespace

Error checkRenamable(const std::string& path) {
  struct stat file, folder;
  // A name that does not exist yet has nothing mounted on it, so it passes; other failures are
  // reported.
  if (::lstat(path.c_str(), &file) != 0) return errno == ENOENT ? Error{} : lastError();
  const std::string::size_type slash = path.rfind('/');
  // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a". The middle case needs its own branch,
  // because cutting at the slash would leave an empty path.
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (::stat(parent.c_str(), &folder) != 0) return lastError();
  // A device differing from the folder's already proves a mount. Equal devices prove nothing, as a
  // file bound from the same file system keeps its number, so isMountRoot is asked then.
  const bool mounted = file.st_dev != folder.st_dev || isMountRoot(path);
  if (mounted) return {ErrorKind::MountPoint, {}};
  return {};
}

void keepExtendedAttributes(const std::string& from, FileHandle file) {
#ifdef __linux__
  // The first call with no buffer only asks for the size. Zero means no attributes and a negative
  // value a failure; in both cases there is nothing to copy.
  const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::llistxattr(from.c_str(), names.data(), names.size());
  if (listed <= 0) return;
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size();) {
    // The names lie end to end, each closed by a zero byte, so building a string from this
    // position takes just one. With "user.a" and "user.b", `at` goes 0, 7, 14 and the loop ends.
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    const ssize_t length = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
    // Only a negative length is skipped: an attribute with an empty value is valid and is copied
    // too.
    if (length < 0) continue;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) continue;
    // One the new file may not take (another user's, a label this user may
    // not set) is left: the file is still replaced, as with its owner.
    [[maybe_unused]] int ignored =
        ::fsetxattr(fd(file), name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
  }
#else
  (void)from;
  (void)file;
#endif
}

Error checkWritable(const std::string& path) {
  // The effective user's right, so that a run acting as another user asks for that user.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? Error{} : lastError();
}

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  // A listing cut short by an error is no listing: a name it missed would
  // look absent.
  for (;;) {
    // readdir() returns null both at the end and on an error, and leaves errno alone at the end.
    // Clearing it before each call is what tells the two apart.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;
    names.emplace_back(entry->d_name);
  }
  // Taken before closedir(), which may change errno.
  const bool failed = errno != 0;
  ::closedir(dir);
  if (failed) return std::nullopt;
  return names;
}

std::size_t longestName(const std::string& folder) {
  const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf() gives -1 when it fails or the system sets no limit; 255 then serves as the length.
  return most > 0 ? static_cast<std::size_t>(most) : 255;
}

std::string fullPath(const std::string& folder) {
  char full[PATH_MAX];
  return ::realpath(folder.c_str(), full) ? std::string(full) : folder;
}

std::string lineEndFix(const std::string& file) {
  const bool plain = file.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/") ==
                     std::string::npos;
  return "sed -i 's/$/\\r/' " + (plain ? file : "'" + file + "'");
}

namespace {

struct AccountFile {
  bool read = false;
  std::string problem;
  std::vector<std::vector<std::string>> lines;
};

// The fields of each line of a colon-separated account file (/etc/passwd,
// /etc/group), read directly: the programs are linked statically, where the
// system's name service modules of another C library cannot be loaded.
AccountFile accountLines(const char* path) {
  AccountFile out;
  const ReadResult file = readWholeFile(path, 16u << 20, Links::Follow);
  if (file.outcome != ReadResult::Read) {
    out.problem = std::string(path) + " cannot be read" +
                  (file.error.text.empty() ? "" : " (" + file.error.text + ")");
    return out;
  }
  out.read = true;
  std::size_t start = 0;
  while (start < file.bytes.size()) {
    std::size_t end = file.bytes.find('\n', start);
    if (end == std::string::npos) end = file.bytes.size();
    std::vector<std::string> fields;
    std::size_t at = start;
    for (;;) {
      const std::size_t colon = file.bytes.find(':', at);
      if (colon == std::string::npos || colon > end) {
        fields.push_back(file.bytes.substr(at, end - at));
        break;
      }
      fields.push_back(file.bytes.substr(at, colon - at));
      at = colon + 1;
    }
    out.lines.push_back(std::move(fields));
    start = end + 1;
  }
  return out;
}

// A whole decimal number: no sign, no blank, nothing after it.
std::optional<unsigned> idOf(const std::string& text) {
  if (text.empty() || text.size() > 10 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (n > 0xFFFFFFFEull) return std::nullopt;  // (uid_t)-1 means "no change" to the system
  return static_cast<unsigned>(n);
}

bool listsMember(const std::string& members, const std::string& name) {
  std::size_t start = 0;
  while (start <= members.size()) {
    std::size_t comma = members.find(',', start);
    if (comma == std::string::npos) comma = members.size();
    if (comma - start == name.size() && members.compare(start, name.size(), name) == 0) return true;
    start = comma + 1;
  }
  return false;
}

std::string nameIn(const AccountFile& passwd, uid_t user) {
  for (const auto& f : passwd.lines) {
    if (f.size() >= 3 && idOf(f[2]) == user && !f[0].empty()) return f[0];
  }
  return {};
}

}  // namespace

bool runsAsRoot() {
  return ::geteuid() == 0;
}

std::optional<Account> accountOf(unsigned user, std::string& problem) {
  const AccountFile passwd = accountLines("/etc/passwd");
  if (!passwd.read) {
    problem = passwd.problem;
    return std::nullopt;
  }
  const std::string number = std::to_string(user);
  const std::vector<std::string>* line = nullptr;
  for (const auto& f : passwd.lines) {
    if (f.size() >= 3 && f[2] == number) {
      line = &f;
      break;
    }
  }
  if (!line) {
    problem = "user " + number + " is not listed in /etc/passwd";
    return std::nullopt;
  }
  const std::vector<std::string>& f = *line;
  const std::string who = "the line of user " + number + " in /etc/passwd";
  if (f.size() != 7) {
    problem = who + " has " + std::to_string(f.size()) + " fields, not 7";
    return std::nullopt;
  }
  if (f[0].empty()) {
    problem = who + " has no name";
    return std::nullopt;
  }
  const std::optional<unsigned> group = idOf(f[3]);
  if (!group) {
    problem = who + (f[3].empty() ? " has an empty group field" : " has a group that is no number");
    return std::nullopt;
  }
  Account account{f[0], user, *group, {*group}};
  const AccountFile groups = accountLines("/etc/group");
  if (!groups.read) {
    problem = groups.problem;
    return std::nullopt;
  }
  bool primaryListed = false;
  for (const auto& g : groups.lines) {
    if (g.size() == 1 && g[0].empty()) continue;  // a blank line
    const std::optional<unsigned> id = g.size() >= 3 ? idOf(g[2]) : std::nullopt;
    if (id && *id == *group) primaryListed = true;
    if (g.size() < 4 || !listsMember(g[3], account.name)) continue;
    if (!id) {
      problem = "a line of /etc/group lists " + account.name + " without a group number";
      return std::nullopt;
    }
    if (std::find(account.groups.begin(), account.groups.end(), *id) == account.groups.end()) {
      account.groups.push_back(*id);
    }
  }
  if (!primaryListed) {
    problem = "the group " + std::to_string(*group) + " of " + account.name +
              " is not listed in /etc/group";
    return std::nullopt;
  }
  return account;
}

namespace {

std::vector<gid_t> groupList(const Account& account) {
  return std::vector<gid_t>(account.groups.begin(), account.groups.end());
}

// Root's own group and groups, given back when a borrowed account ends.
struct RootAccess {
  bool saved = false;
  gid_t group = 0;
  std::vector<gid_t> groups;
};
RootAccess gRoot;

}  // namespace

Error becomeAccount(const Account& account) {
  const std::vector<gid_t> groups = groupList(account);
  if (::setgroups(groups.size(), groups.data()) != 0) return lastError();
  if (::setgid(account.group) != 0 || ::setuid(account.user) != 0) return lastError();
  // Root must be given up for good, or a link could still lead the run.
  if (account.user != 0 && (::setuid(0) == 0 || ::geteuid() != account.user ||
                            ::getuid() != account.user || ::getegid() != account.group)) {
    return errorFrom(EPERM);
  }
  return {};
}

Error borrowAccount(const Account& account) {
  if (!gRoot.saved) {
    gRoot.group = ::getegid();
    const int n = ::getgroups(0, nullptr);
    if (n < 0) return lastError();
    gRoot.groups.resize(static_cast<std::size_t>(n));
    if (::getgroups(n, gRoot.groups.data()) < 0) return lastError();
    gRoot.saved = true;
  }
  const std::vector<gid_t> groups = groupList(account);
  if (::setgroups(groups.size(), groups.data()) != 0) return lastError();
  if (::setegid(account.group) != 0 || ::seteuid(account.user) != 0) {
    const Error failed = lastError();
    endBorrowedAccount();
    return failed;
  }
  return {};
}

Error endBorrowedAccount() {
  if (::seteuid(0) != 0) return lastError();
  if (!gRoot.saved) return {};
  if (::setegid(gRoot.group) != 0) return lastError();
  if (::setgroups(gRoot.groups.size(), gRoot.groups.data()) != 0) return lastError();
  return {};
}

Error tryLockFolder(const std::string& folder, FileHandle& held) {
  // The folder itself is locked: no file is added that the game would see.
  held = kNoFile;
  const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return lastError();
  for (;;) {
    // LOCK_NB returns at once instead of waiting for the holder. The lock belongs to this open
    // descriptor and goes when it is closed, also when the process ends, so a crashed run leaves
    // no lock behind.
    if (::flock(opened, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      ::close(opened);
      // The text comes from the constant, not from errno, which the close() just before may have
      // changed.
      return {ErrorKind::Busy, std::strerror(EWOULDBLOCK)};
    }
    // Locks this file system does not take (some network shares): the
    // caller keeps runs apart another way.
    ::close(opened);
    // Success with `held` still kNoFile: the caller must look at `held`, not just at the error, to
    // know whether a lock was taken.
    return {};
  }
  held = opened;
  return {};
}

bool isSeparator(char c) {
  return c == '/';
}

bool nameMayHold(char c) {
  return c != '/' && c != '\0';
}

char separator() {
  return '/';
}

// Gives 1 for "/etc" and 0 for "etc". splitPath never cuts into this length, so the folder of "/x"
// stays "/" and does not become empty.
std::size_t rootLength(std::string_view path) {
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

LocalTime localTime(bool rounded) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  // Rounding comes before the split into fields, so it carries through them: 10:59:59.6 becomes
  // 11:00:00, not second 60. The nanoseconds are then returned as 0.
  if (rounded && now.tv_nsec >= 500000000L) ++seconds;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          rounded ? 0L : static_cast<long>(now.tv_nsec)};
}

void sleepMillis(int milliseconds) {
  if (milliseconds <= 0) return;
  // Split because tv_nsec must stay below one second: 1500 ms become 1 s and 500000000 ns.
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep() writes the time left back into `t`, so the repeat sleeps only the
  // rest and signals do not lengthen the pause.
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

long processId() {
  return static_cast<long>(::getpid());
}

std::string userName(unsigned id) {
  const std::string name = nameIn(accountLines("/etc/passwd"), static_cast<uid_t>(id));
  return name.empty() ? std::to_string(id) : name;
}

unsigned currentUser() {
  return static_cast<unsigned>(::geteuid());
}

std::string hostName() {
  // The last byte is never offered to gethostname(), so the name ends in a zero even if it is cut
  // short.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

bool processAlive(long pid) {
  // kill() gives 0 and negative numbers a meaning of their own, whole process groups, so they are
  // turned away first.
  if (pid <= 0) return false;
  // Signal 0 sends nothing and only checks. EPERM means the process exists but belongs to another
  // user, so it counts as alive.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// The first line of a small system file, without its line end; empty when
// it cannot be read.
std::string firstLineOf(const std::string& path) {
  const ReadResult r = readWholeFile(path, 4096);
  if (r.outcome != ReadResult::Read) return {};
  return r.bytes.substr(0, r.bytes.find('\n'));
}

}  // namespace

MachineMark thisMachine() {
  return {hostName(), firstLineOf("/etc/machine-id"),
          firstLineOf("/proc/sys/kernel/random/boot_id")};
}

std::optional<std::string> processStamp(long pid) {
  if (pid <= 0) return std::nullopt;
  // The 22nd field of its stat line: clock ticks from the boot to its start.
  // The name (the 2nd) may hold blanks, so the fields are counted from its end.
  const std::string stat = firstLineOf("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::string ticks;
  std::size_t next = nameEnd + 1;
  for (int field = 3; field <= 22; ++field) {
    const std::size_t start = stat.find_first_not_of(" \t\n\v\f\r", next);
    if (start == std::string::npos) break;
    next = std::min(stat.find_first_of(" \t\n\v\f\r", start), stat.size());
    ticks.assign(stat, start, next - start);
  }
  if (ticks.empty() || ticks.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return ticks;
}

std::optional<ProcessStart> processStart(long pid) {
  const std::optional<std::string> stamp = processStamp(pid);
  if (!stamp) return std::nullopt;
  const std::string& ticks = *stamp;
  const ReadResult system = readWholeFile("/proc/stat", 1 << 20);
  const std::size_t at = system.bytes.find("\nbtime ");
  const long hertz = ::sysconf(_SC_CLK_TCK);
  if (system.outcome != ReadResult::Read || at == std::string::npos || hertz <= 0) {
    return std::nullopt;
  }
  const long long booted = std::atoll(system.bytes.c_str() + at + 7);
  const unsigned long long sinceBoot = std::stoull(ticks);
  const long long nanos =
      booted * 1000000000LL +
      static_cast<long long>(sinceBoot / static_cast<unsigned long>(hertz)) * 1000000000LL +
      static_cast<long long>(sinceBoot % static_cast<unsigned long>(hertz)) * 1000000000LL / hertz;
  return ProcessStart{ticks, nanos};
}

namespace {
// The type and volatile let a signal handler change the count while the normal flow reads it.
volatile std::sig_atomic_t gResumes = 0;
extern "C" void onResumed(int) {
  gResumes = gResumes + 1;
}
}  // namespace

void watchResumes() {
  struct sigaction now {};
  if (::sigaction(SIGCONT, nullptr, &now) != 0) return;
  // Counts only where SIGCONT still has its default action. A handler already installed is left in
  // place and has to call noteResumed itself. With SA_SIGINFO the handler sits in the other
  // member, so sa_handler is not looked at.
  if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler != SIG_DFL) return;
  struct sigaction counting {};
  counting.sa_handler = onResumed;
  // SA_RESTART lets many interrupted system calls go on after the handler instead of failing with
  // EINTR.
  counting.sa_flags = SA_RESTART;
  sigemptyset(&counting.sa_mask);
  ::sigaction(SIGCONT, &counting, nullptr);
}

unsigned resumeCount() {
  return static_cast<unsigned>(gResumes);
}

void noteResumed() {
  gResumes = gResumes + 1;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool stdoutIsConsole() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void clearConsole() {
  // Moves the cursor home and then erases the screen. The text goes through stdout's buffer, so it
  // stays in order with other stdio output but may not show until a flush.
  std::fputs("\x1b[H\x1b[2J", stdout);
}

}  // namespace qx::platform
