#pragma once
// What differs between the systems the programs run on: files, folders,
// paths, the clock, sleeping and whether standard output is a console. One
// implementation per system (posix.cpp, windows.cpp), chosen by the build;
// nothing outside this folder asks the system directly, and no system's error
// codes leave it: they become one ErrorKind, which the file layer turns into
// the failure texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/float_rules.h"

namespace qx::platform {

enum class ErrorKind {
  None,
  NotFound,      // the file is not there
  PathNotFound,  // a folder on the way is not there, or is not a folder
  AccessDenied,  // permission, a read-only medium, a folder in a file's place
  ReadOnly,      // the file's own read-only flag
  Busy,          // another program holds the file and would not let go
  MountPoint,    // a file mounted in the name's place, which no rename replaces
  Unavailable,   // a device this run cannot reach: the console or terminal of a run that has none
  DiskFull,
  NameTooLong,
  Exists,
  Other,
};

struct Error {
  ErrorKind kind = ErrorKind::None;
  std::string text;     // the system's own words, if any, for a failure's detail
  int heldSeconds = 0;  // Busy: how long the holder was waited for
  explicit operator bool() const { return kind != ErrorKind::None; }
};

// A failure of `kind` worded as the system words it: what a fault seam
// returns to stand for a failing call ("Input/output error" for Other).
Error errorOf(ErrorKind kind);

// ---- Files and folders ----

// An open file or folder: a descriptor, or a handle, held as a number.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class FileKind { Regular, Folder, Link, CharDevice, BlockDevice, Fifo, Socket, Other };

struct FileStatus {
  bool exists = false;
  FileKind kind = FileKind::Other;
  // Which file it is: device and inode, or volume serial and file index.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  long long size = 0;
  long long modifiedNanos = 0;
  long long changedNanos = 0;
  // Owner, group and permission bits where the system has them.
  unsigned owner = 0, group = 0, mode = 0;
};

enum class Links { Follow, Keep };

// The file at `path` (a link itself with Links::Keep); `exists` false and
// `error` set when it cannot be reached.
FileStatus statusOf(const std::string& path, Links links, Error* error = nullptr);
FileStatus statusOf(FileHandle file, Error* error = nullptr);

// What a link names, as written in it; nothing when `path` is no link.
std::optional<std::string> readLink(const std::string& path);

struct ReadResult {
  enum Outcome { Read, Failed, NotRegular, TooLarge } outcome = Failed;
  Error error;                      // for Failed
  FileKind kind = FileKind::Other;  // for NotRegular
  std::string bytes;                // for Read
};

// The whole of a regular file, at most `most` bytes. A folder fails with
// AccessDenied; anything else that is not a regular file (a FIFO, a device)
// is NotRegular at once and never waited on.
ReadResult readWholeFile(const std::string& path, std::size_t most, Links links = Links::Follow);

// Creates a new file for writing (Exists when the name is taken), never
// through a link; `mode` gives its permission bits where there are any.
Error createNewFile(const std::string& path, unsigned mode, FileHandle& file);
// Opens an existing file (a device) to write in place.
Error openForWriting(const std::string& path, FileHandle& file);

struct Written {
  std::size_t bytes = 0;
  Error error;
};
Written writeSome(FileHandle file, const char* data, std::size_t size);

// Until the file's data is on the device. A folder's handle (from openFolder)
// makes its entries durable, where the system needs that.
Error syncFile(FileHandle file);
// Starts writing a file's data out without waiting; only a hint.
void startWriteBack(FileHandle file);
Error closeFile(FileHandle file);
Error openFolder(const std::string& folder, FileHandle& handle);

// Gives a new file the owner, group and mode of `old`, as far as this user
// may: owner and group are best effort, the mode must be kept.
Error keepOwnerAndMode(FileHandle file, const FileStatus& old);

// Replaces `to` by `from` in one step: after it, the name gives either file
// whole, never neither. A file another program holds for a moment is waited
// for, a bounded time, then Busy.
Error renameOver(const std::string& from, const std::string& to);
Error removeFile(const std::string& path);

// A second name for an existing file (a hard link), never through a link at
// `name`; fails where the file system has none.
Error linkFile(const std::string& existing, const std::string& name);

// A new, empty folder, with the modes the umask leaves; Exists when the name
// is taken.
Error makeFolder(const std::string& path);

// Whether `path` can be replaced by a rename now: Busy when it is a mount
// point (a file bound over the game's, as containers do) or, on Windows, held
// open by another program that does not share deleting.
Error checkRenamable(const std::string& path);

// Copies the extended attributes of `from` (an access list, a security
// label) to the new file, as far as this user may; best effort, like owner
// and group.
void keepExtendedAttributes(const std::string& from, FileHandle file);

// Whether this user may write the file (or make files in the folder), as far
// as the system tells before trying.
Error checkWritable(const std::string& path);

// The names in a folder, letter case as stored; nothing when it cannot be listed.
std::optional<std::vector<std::string>> listFolder(const std::string& folder);
// The longest file name the folder's file system takes.
std::size_t longestName(const std::string& folder);

// The full path of an existing folder, for messages; `folder` when unknown.
std::string fullPath(const std::string& folder);

// How a sysop gives `file`, whose lines end in LF alone, the CR LF ends the
// game writes, with what the system brings: the commands, for a message.
std::string lineEndFix(const std::string& file);

// ---- Accounts, for a run started as root ----

// A user as the system's account files give it, read whole.
struct Account {
  std::string name;
  unsigned user = 0;
  unsigned group = 0;            // the primary group
  std::vector<unsigned> groups;  // the primary group, then every group that lists the user
};

// Whether this process runs as root, and so may act as another user.
bool runsAsRoot();

// The account of `user`, or nothing with `problem` saying why when it cannot
// be read whole: a user not listed, an empty or non-numeric field, a primary
// group that is not listed, a group line that lists the user without a number.
std::optional<Account> accountOf(unsigned user, std::string& problem);

// Becomes `account` for good (user, groups): root cannot be taken back.
Error becomeAccount(const Account& account);

// Takes on `account` for file access until endBorrowedAccount(), which gives
// root's back; nothing else of the process changes.
Error borrowAccount(const Account& account);
Error endBorrowedAccount();

// Tries once to take the advisory lock of a folder that MIDNIGHT and TALLYGEN
// share. None: taken and held while `held` is open (kNoFile where the file
// system takes no lock, as on some network shares). Busy:
// another run holds it. Anything else: the folder cannot be opened.
Error tryLockFolder(const std::string& folder, FileHandle& held);

// ---- Paths ----

// Whether a file name may hold the character (Windows refuses ?, *, ", <, >, |).
bool nameMayHold(char c);

// The separators of a path: '/' everywhere, '\\' too on Windows, where
// '\\' is also the one a joined path gets.
bool isSeparator(char c);
char separator();
// How much of `path` names a root it starts from: "/" on POSIX; "C:\",
// "C:", "\" or "\\server\share\" on Windows; 0 for a relative path.
std::size_t rootLength(std::string_view path);

struct PathParts {
  std::string folder;  // "." for a bare name
  std::string name;
};
PathParts splitPath(const std::string& path);
// `name` in `folder`, written as a path ("." gives the bare name).
std::string joinPath(const std::string& folder, const std::string& name);

// ---- The rest of the system ----

struct LocalTime {
  int year = 0, month = 0, day = 0;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
  long nanosecond = 0;  // within the second, as finely as the clock tells
};
// The machine's local time now; `rounded` to the nearest second, else cut.
LocalTime localTime(bool rounded);

void sleepMillis(int milliseconds);
long processId();
// The name of the user with `id`, or the number when the system has none;
// empty where files have no owner numbers (Windows).
std::string userName(unsigned id);
// Who this process runs as, for messages about permissions.
unsigned currentUser();

// This machine's name, for a lock file that other machines may see.
std::string hostName();
// Whether a process with `pid` runs on this machine.
bool processAlive(long pid);

// What tells this machine, and its present boot, from others that share a
// folder with it: each empty where the system keeps none.
struct MachineMark {
  std::string host;
  std::string machine;  // made once when the system was installed
  std::string boot;     // made anew at every start of the system
};
MachineMark thisMachine();

// When a running process started. `stamp` tells it from every other process
// that had its number in this boot; `nanos` is on the clock of a file's
// times, to within a second or so.
struct ProcessStart {
  std::string stamp;
  long long nanos = 0;
};
// Nothing when no such process runs, or the system does not say.
std::optional<ProcessStart> processStart(long pid);
// Its stamp alone, which needs less asking.
std::optional<std::string> processStamp(long pid);

// How many times the process was continued after a stop (Ctrl-Z, SIGSTOP):
// a run compares it before and after a step during which another program
// may have had all the time it wanted. watchResumes starts the count.
void watchResumes();
unsigned resumeCount();
// Counted by a console session that catches the continuation itself.
void noteResumed();

// The program's arguments as UTF-8 (on Windows taken from the wide command
// line, so names outside the local code page arrive whole).
std::vector<std::string> arguments(int argc, char** argv);

// Whether standard output is a console or terminal (not a file, a pipe or NUL).
bool stdoutIsConsole();
// Blanks the console standard output shows and puts the cursor home.
void clearConsole();

}  // namespace qx::platform
