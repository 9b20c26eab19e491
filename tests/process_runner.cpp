#include "tests/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qx::test {

namespace {
constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
}

std::vector<std::pair<std::string, std::string>> withoutLockFile(
    std::vector<std::pair<std::string, std::string>> files) {
  std::erase_if(files, [](const auto& file) { return file.first == "midnight.lock"; });
  return files;
}

bool fakeTimeAvailable() {
  return std::filesystem::exists(kFakeTimeLibrary);
}

std::vector<std::string> fakeTimeEnvironment(const std::string& when) {
  return {std::string("LD_PRELOAD=") + kFakeTimeLibrary, "FAKETIME=" + when,
          "FAKETIME_DONT_FAKE_MONOTONIC=1",
          // Files keep their real times, so that a file's state reads the same
          // to every process, frozen clock or not.
          "NO_FAKE_STAT=1",
          // The time library comes before the sanitizer runtime in a sanitizer build.
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

void removeFakeTimeState(long pid) {
  // The time library keeps a semaphore and a shared segment named after the
  // process; a killed process leaves them, and a later process given the same
  // number would fail on them.
  std::error_code ec;
  std::filesystem::remove("/dev/shm/sem.faketime_sem_" + std::to_string(pid), ec);
  std::filesystem::remove("/dev/shm/faketime_shm_" + std::to_string(pid), ec);
}

const char* midnightPath() {
  return QX_MIDNIGHT_PATH;
}
const char* tallygenPath() {
  return QX_TALLYGEN_PATH;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  // Close-on-exec, so a child started meanwhile by another thread holds no
  // end of these pipes and their end of file comes when this child ends.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  std::vector<std::string> words = options.prefix;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> env;
  auto set = [&env](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(entry);
  };
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  if (!options.fakeTime.empty()) {
    for (const auto& e : fakeTimeEnvironment(options.fakeTime)) set(e);
  }
  for (const auto& e : options.env) set(e);
  // Made before the fork: the child of a process with other threads may not
  // allocate (another thread may hold the allocator's lock forever).
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(out[0]);
    ::close(err[0]);
    if (::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (options.killAfterMicros >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(options.killAfterMicros));
    // Never while the time library makes its semaphore: a kill then leaves
    // the C library's half-made one in /dev/shm under a name no one knows.
    // Its shared segment is made next, so once that is there the kill may
    // come; so may it once the program has ended (looked at, not reaped).
    if (!options.fakeTime.empty()) {
      const std::string segment = "/dev/shm/faketime_shm_" + std::to_string(pid);
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      auto ended = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
      };
      while (!std::filesystem::exists(segment) && !ended() &&
             std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    ::kill(pid, SIGKILL);
  }
  if (options.whileRunning) options.whileRunning(pid);
  ProcessResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!options.fakeTime.empty()) removeFakeTimeState(pid);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

void copyFolder(const std::string& from, const std::string& to) {
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(e.path(), to + "/" + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

std::vector<std::pair<std::string, std::string>> snapshot(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    files.emplace_back(e.path().filename().string(), s.str());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace qx::test
