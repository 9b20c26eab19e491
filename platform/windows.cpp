// The platform layer on Windows (Windows 7 or later, 32-bit or 64-bit).
// Names are UTF-8 inside the programs and UTF-16 at the system; every file is
// opened in binary, and other programs may keep reading and writing the game's
// files while they are open here.

// shellapi.h needs what windows.h defines, so they keep this order.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "platform/whole_file.h"

namespace qx::platform {

namespace {

// How long a file another program holds (the game, a virus scanner) is waited
// for before the run gives up on it, and how often it is tried meanwhile.
constexpr int kBusyWaitSeconds = 2;
constexpr ULONGLONG kBusyWaitMillis = kBusyWaitSeconds * 1000;
constexpr DWORD kBusyPollMillis = 50;

HANDLE handleOf(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

FileHandle fileOf(HANDLE handle) {
  return reinterpret_cast<FileHandle>(handle);
}

// A path past what the older calls take (260 characters, less room for a
// file name in a folder's) in the form every call takes: full, with
// backslashes, after \\?\ (or \\?\UNC\ for a share). Shorter paths stay
// as they are, relative ones included.
// The full form of a path as the system gives it; nothing when it cannot.
std::optional<std::wstring> fullPathOf(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size) return std::nullopt;
  full.resize(written);
  return full;
}

std::wstring longPathForm(const std::wstring& path) {
  constexpr std::size_t kShortPathRoom = MAX_PATH - 12;
  if (path.size() < kShortPathRoom || path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::optional<std::wstring> found = fullPathOf(path);
  if (!found) return path;
  std::wstring& full = *found;
  for (wchar_t& c : full) c = c == L'/' ? L'\\' : c;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// UTF-16 for the system. Bytes that are not UTF-8 are taken in the OEM code
// page, which is how the game's own CP437 text names a file.
// Long paths come in the form that takes them.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  UINT page = CP_UTF8;
  int count = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (count == 0) {
    page = CP_OEMCP;
    count = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), size,
                      wide.data(), count);
  // Windows takes "/" for "\\", but wine takes a path that starts with "/"
  // for one of its host. Turned to "\\" it is the current drive's root on
  // both, and the folder a message names is the one the file was looked for in.
  for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
  return longPathForm(wide);
}

std::string narrow(const wchar_t* text, int size) {
  if (size <= 0) return {};
  const int count = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, size, bytes.data(), count, nullptr, nullptr);
  return bytes;
}

std::string narrow(const std::wstring& text) {
  return narrow(text.data(), static_cast<int>(text.size()));
}

ErrorKind kindOf(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return ErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
      return ErrorKind::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return ErrorKind::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_READY:
      return ErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorKind::Busy;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorKind::DiskFull;
    // A name the file system does not take, too long or with a character it
    // refuses: both are a bad file name to the sysop.
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
      return ErrorKind::NameTooLong;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::Exists;
    // What opening CON gives in a run that has no console (a scheduled task):
    // every other handle the layer uses is one it opened itself.
    case ERROR_INVALID_HANDLE:
      return ErrorKind::Unavailable;
    default:
      return ErrorKind::Other;
  }
}

std::string systemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = size > 0 ? narrow(text, static_cast<int>(size)) : std::string();
  if (text) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? "system error " + std::to_string(code) : words;
}

Error errorFrom(DWORD code) {
  Error error{kindOf(code), systemText(code)};
  // Every call a held file fails has waited for its holder first.
  if (error.kind == ErrorKind::Busy) error.heldSeconds = kBusyWaitSeconds;
  return error;
}

Error lastError() {
  return errorFrom(GetLastError());
}

bool busy(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// Tries `attempt` until it succeeds, fails otherwise than for a file held by
// another program, or that program has held it for kBusyWaitMillis.
template <typename Attempt>
bool retryWhileBusy(Attempt attempt) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (attempt()) return true;
    if (!busy(GetLastError()) || GetTickCount64() - start >= kBusyWaitMillis) return false;
    Sleep(kBusyPollMillis);
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openPath(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  const std::wstring wide = widen(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  retryWhileBusy([&] {
    handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// FILETIME counts 100-nanosecond steps.
long long nanosOf(const FILETIME& t) {
  return static_cast<long long>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                t.dwLowDateTime) *
         100;
}

long long nanosOf(const LARGE_INTEGER& t) {
  return static_cast<long long>(t.QuadPart) * 100;
}

FileStatus statusOfHandle(HANDLE handle, bool linkItself, Error* error) {
  FileStatus s;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      s.exists = true;
      s.kind = FileKind::CharDevice;
      return s;
    case FILE_TYPE_PIPE:
      s.exists = true;
      s.kind = FileKind::Fifo;
      return s;
    case FILE_TYPE_DISK:
      break;
    default:
      s.exists = true;
      return s;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    if (error) *error = lastError();
    return {};
  }
  s.exists = true;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    s.kind = FileKind::Folder;
  } else {
    s.kind = FileKind::Regular;
  }
  if (linkItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) s.kind = FileKind::Link;
  // Which file: the volume's serial number and the file's index on it.
  s.device = info.dwVolumeSerialNumber;
  s.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.size = static_cast<long long>((static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) |
                                  info.nFileSizeLow);
  s.modifiedNanos = nanosOf(info.ftLastWriteTime);
  FILE_BASIC_INFO basic;
  s.changedNanos = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                       ? nanosOf(basic.ChangeTime)
                       : s.modifiedNanos;
  s.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return s;
}

}  // namespace

Error errorOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None:
      return {};
    case ErrorKind::NotFound:
      return errorFrom(ERROR_FILE_NOT_FOUND);
    case ErrorKind::PathNotFound:
      return errorFrom(ERROR_PATH_NOT_FOUND);
    case ErrorKind::AccessDenied:
      return errorFrom(ERROR_ACCESS_DENIED);
    case ErrorKind::ReadOnly:
      return {ErrorKind::ReadOnly, {}};
    case ErrorKind::Busy:
      return errorFrom(ERROR_SHARING_VIOLATION);
    case ErrorKind::MountPoint:
      return {ErrorKind::MountPoint, {}};
    case ErrorKind::Unavailable:
      return {ErrorKind::Unavailable, systemText(ERROR_INVALID_HANDLE)};
    case ErrorKind::DiskFull:
      return errorFrom(ERROR_DISK_FULL);
    case ErrorKind::NameTooLong:
      return errorFrom(ERROR_FILENAME_EXCED_RANGE);
    case ErrorKind::Exists:
      return errorFrom(ERROR_FILE_EXISTS);
    case ErrorKind::Other:
      break;
  }
  return errorFrom(ERROR_IO_DEVICE);
}

FileStatus statusOf(const std::string& path, Links links, Error* error) {
  // Attributes only: no other program's share mode refuses that.
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Keep ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = openPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error) *error = lastError();
    return {};
  }
  FileStatus s = statusOfHandle(handle, links == Links::Keep, error);
  CloseHandle(handle);
  return s;
}

FileStatus statusOf(FileHandle file, Error* error) {
  return statusOfHandle(handleOf(file), false, error);
}

// Links are not followed on Windows: boards keep their files in plain folders,
// and a replaced link becomes the file itself.
std::optional<std::string> readLink(const std::string&) {
  return std::nullopt;
}

ReadResult readWholeFile(const std::string& path, std::size_t most, Links) {
  ReadResult result;
  HANDLE handle = openPath(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    result.error = lastError();
    return result;
  }
  struct Closer {
    HANDLE handle;
    ~Closer() { CloseHandle(handle); }
  } closer{handle};
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    result.outcome = ReadResult::NotRegular;
    result.kind = type == FILE_TYPE_CHAR   ? FileKind::CharDevice
                  : type == FILE_TYPE_PIPE ? FileKind::Fifo
                                           : FileKind::Other;
    return result;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) {
    result.error = lastError();
    return result;
  }
  return readToEnd(static_cast<unsigned long long>(size.QuadPart), most,
                   [handle](char* data, std::size_t room, Error& error) -> long {
                     DWORD n = 0;
                     if (!ReadFile(handle, data, static_cast<DWORD>(room), &n, nullptr)) {
                       error = lastError();
                       return -1;
                     }
                     return static_cast<long>(n);
                   });
}

Error createNewFile(const std::string& path, unsigned, FileHandle& file) {
  // CREATE_NEW takes no name that is there, a link included.
  HANDLE handle = openPath(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL);
  file = fileOf(handle);
  return handle == INVALID_HANDLE_VALUE ? lastError() : Error{};
}

Error openForWriting(const std::string& path, FileHandle& file) {
  HANDLE handle = openPath(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL);
  file = fileOf(handle);
  return handle == INVALID_HANDLE_VALUE ? lastError() : Error{};
}

Written writeSome(FileHandle file, const char* data, std::size_t size) {
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!WriteFile(handleOf(file), data, chunk, &n, nullptr)) return {0, lastError()};
  return {n, {}};
}

Error syncFile(FileHandle file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handleOf(file), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // Nothing to do for a folder: Windows has no call that flushes a folder's
    // entries, and needs none here, since every replacement is made with
    // MOVEFILE_WRITE_THROUGH, which returns only once the move is on the disk.
    return {};
  }
  return FlushFileBuffers(handleOf(file)) ? Error{} : lastError();
}

void startWriteBack(FileHandle) {
  // No such hint on Windows: each file's FlushFileBuffers writes it out.
}

Error closeFile(FileHandle file) {
  return CloseHandle(handleOf(file)) ? Error{} : lastError();
}

Error openFolder(const std::string& folder, FileHandle& handle) {
  HANDLE opened =
      openPath(folder, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  handle = fileOf(opened);
  return opened == INVALID_HANDLE_VALUE ? lastError() : Error{};
}

Error keepOwnerAndMode(FileHandle, const FileStatus&) {
  // A new file takes the permissions its folder gives, as the game's own
  // files did; there are no owner and mode bits to carry over.
  return {};
}

Error renameOver(const std::string& from, const std::string& to) {
  const std::wstring source = widen(from);
  const std::wstring target = widen(to);
  // A target another program holds open is refused as a sharing violation or
  // as access denied, depending on how it was opened. A read-only target or
  // folder is refused before any temporary file is made, so here access
  // denied is waited out like the other.
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD code = GetLastError();
    if (!busy(code) && code != ERROR_ACCESS_DENIED) return errorFrom(code);
    if (GetTickCount64() - start >= kBusyWaitMillis) {
      return {ErrorKind::Busy, systemText(code), kBusyWaitSeconds};
    }
    Sleep(kBusyPollMillis);
  }
}

Error removeFile(const std::string& path) {
  const std::wstring wide = widen(path);
  return retryWhileBusy([&] { return DeleteFileW(wide.c_str()) != 0; }) ? Error{} : lastError();
}

Error linkFile(const std::string& existing, const std::string& name) {
  const std::wstring from = widen(existing);
  const std::wstring to = widen(name);
  return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ? Error{} : lastError();
}

Error makeFolder(const std::string& path) {
  const std::wstring wide = widen(path);
  return CreateDirectoryW(wide.c_str(), nullptr) ? Error{} : lastError();
}

Error checkRenamable(const std::string& path) {
  // Opening for delete, sharing everything, is refused exactly when another
  // program holds the file without sharing deletion, as the rename would be.
  // A program that holds it a moment is waited for, as a rename waits.
  const std::wstring wide = widen(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const bool opened = retryWhileBusy([&] {
    handle = CreateFileW(wide.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (opened) {
    CloseHandle(handle);
    return {};
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND) return {};
  if (busy(code)) {
    return {ErrorKind::Busy, systemText(code), kBusyWaitSeconds};
  }
  return errorFrom(code);
}

void keepExtendedAttributes(const std::string&, FileHandle) {
  // A new file takes the access list its folder gives.
}

Error checkWritable(const std::string& path) {
  const std::wstring wide = widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
  // A folder's read-only flag does not stop files being made in it; whether
  // its permissions do shows only when one is made.
  if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {ErrorKind::ReadOnly, {}};
  }
  return {};
}

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = widen(joinPath(folder, "*"));
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    names.push_back(narrow(found.cFileName, static_cast<int>(wcslen(found.cFileName))));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::size_t longestName(const std::string&) {
  // NTFS, FAT32 and exFAT all take names of 255 UTF-16 units; a name counted
  // here in UTF-8 bytes is never longer in units, so 255 bytes always fit.
  return 255;
}

std::string fullPath(const std::string& folder) {
  const std::optional<std::wstring> full = fullPathOf(widen(folder));
  return full ? narrow(*full) : folder;
}

std::string lineEndFix(const std::string& file) {
  // more writes every line it reads with CR LF; the copy then takes the
  // original's place.
  const bool plain = file.find_first_of(" &()^%!,;=") == std::string::npos;
  const std::string named = plain ? file : '"' + file + '"';
  const std::string copy = plain ? file + ".NEW" : '"' + file + ".NEW\"";
  return "more /p < " + named + " > " + copy + ", then move /y " + copy + " " + named;
}

// Files have no owner numbers here, and no run is root.
bool runsAsRoot() {
  return false;
}

std::optional<Account> accountOf(unsigned, std::string& problem) {
  problem = "this system has no user numbers";
  return std::nullopt;
}

Error becomeAccount(const Account&) {
  return errorOf(ErrorKind::AccessDenied);
}

Error borrowAccount(const Account&) {
  return errorOf(ErrorKind::AccessDenied);
}

Error endBorrowedAccount() {
  return {};
}

Error tryLockFolder(const std::string& folder, FileHandle& held) {
  // The lock is a handle to the folder itself, opened for adding files while
  // sharing that right with nobody: a second run asking the same is refused
  // with a sharing violation until the first closes it. No file is added that
  // the game would see, and the game, which never opens the folder so, and
  // files made in the folder are not hindered.
  held = kNoFile;
  const std::wstring wide = widen(folder);
  HANDLE handle = CreateFileW(wide.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    held = fileOf(handle);
    return {};
  }
  const DWORD code = GetLastError();
  if (busy(code)) return {ErrorKind::Busy, systemText(code)};
  // Not even the right to add files: nothing will be written either, so the
  // run goes on unlocked, once the folder is known to be there.
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return {};
    return lastError();
  }
  return errorFrom(code);
}

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

bool nameMayHold(char c) {
  switch (c) {
    case '?':
    case '*':
    case '"':
    case '<':
    case '>':
    case '|':
    case ':':
    case '/':
    case '\\':
    case '\0':
      return false;
    default:
      return true;
  }
}

char separator() {
  return '\\';
}

std::size_t rootLength(std::string_view path) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // \\server\share\ : the server and the share name the root.
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !isSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') {
    return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
  }
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

LocalTime localTime(bool rounded) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (rounded && now.wMilliseconds >= 500) {
    // One second on, carried through the calendar by the system.
    FILETIME asFileTime;
    if (SystemTimeToFileTime(&now, &asFileTime)) {
      ULARGE_INTEGER steps;
      steps.LowPart = asFileTime.dwLowDateTime;
      steps.HighPart = asFileTime.dwHighDateTime;
      steps.QuadPart += 10000000ULL;
      asFileTime.dwLowDateTime = steps.LowPart;
      asFileTime.dwHighDateTime = steps.HighPart;
      FileTimeToSystemTime(&asFileTime, &now);
    }
  }
  return {now.wYear,
          now.wMonth,
          now.wDay,
          now.wHour,
          now.wMinute,
          now.wSecond,
          rounded ? 0L : static_cast<long>(now.wMilliseconds) * 1000000L};
}

void sleepMillis(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

long processId() {
  return static_cast<long>(GetCurrentProcessId());
}

std::string userName(unsigned) {
  return {};
}

unsigned currentUser() {
  return 0;
}

std::string hostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "unknown";
  return narrow(name, static_cast<int>(size));
}

bool processAlive(long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// Windows keeps no machine or boot number that a program can read plainly;
// a process's start time alone tells it from every other, across boots too.
MachineMark thisMachine() {
  return {hostName(), {}, {}};
}

std::optional<ProcessStart> processStart(long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return std::nullopt;
  FILETIME created, exited, kernel, user;
  const bool told = GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
  CloseHandle(process);
  if (!told) return std::nullopt;
  const ULONGLONG ticks =
      (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return ProcessStart{std::to_string(ticks), nanosOf(created)};
}

std::optional<std::string> processStamp(long pid) {
  const std::optional<ProcessStart> start = processStart(pid);
  if (!start) return std::nullopt;
  return start->stamp;
}

// A console process is not stopped and continued as a POSIX one is.
void watchResumes() {}
unsigned resumeCount() {
  return 0;
}
void noteResumed() {}

std::vector<std::string> arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i)
    args.push_back(narrow(wide[i], static_cast<int>(wcslen(wide[i]))));
  LocalFree(wide);
  return args;
}

bool stdoutIsConsole() {
  // Only a console has a console mode: a file, a pipe or NUL has none.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void clearConsole() {
  std::fflush(stdout);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD written = 0;
  const COORD home{0, 0};
  FillConsoleOutputCharacterW(out, L' ', cells, home, &written);
  FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &written);
  SetConsoleCursorPosition(out, home);
}

}  // namespace qx::platform
