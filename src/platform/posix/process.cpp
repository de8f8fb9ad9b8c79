#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace plat {

namespace {

constexpr char kQuote = '"';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks separate the words; double quotes group blanks into a word and are
// themselves dropped.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == kQuote) {
      quoted = !quoted;
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked for in the current directory first, as the
// desktop platform does; the search along PATH comes after.
std::string ProgramToRun(const std::string& name) {
  if (name.find('/') == std::string::npos && IsExecutableFile("./" + name)) return "./" + name;
  return name;
}

// The started program should not inherit this process's signal handling.
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() {
    posix_spawnattr_init(&value);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&value, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&value, &signals);
    posix_spawnattr_setflags(&value, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Nobody waits for a started program; this collects its exit status so
// that it leaves no zombie while this process lives on.
void ReapWhenDone(pid_t child) {
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
}

// Spawns `program` (searched along PATH when `searchPath`) with the words
// of the command line as its arguments.
bool Spawn(const std::string& program, bool searchPath, const std::string& commandLine) {
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (words.empty()) return false;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t child = 0;
  const int error = searchPath ? ::posix_spawnp(&child, program.c_str(), nullptr, &attributes.value, argv.data(), environ)
                               : ::posix_spawn(&child, program.c_str(), nullptr, &attributes.value, argv.data(), environ);
  if (error != 0) return false;
  ReapWhenDone(child);
  return true;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::string ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

bool StartProgram(const std::string& commandLine, int /*showMode: windows have no show mode here*/) {
  const std::vector<std::string> words = SplitCommandLine(commandLine);
  if (words.empty()) return false;
  const std::string program = ProgramToRun(words.front());
  return Spawn(program, program.find('/') == std::string::npos, commandLine);
}

bool StartProgramFile(const std::string& path, const std::string& commandLine, int /*showMode*/) {
  return path.find('/') != std::string::npos && IsExecutableFile(path) && Spawn(path, false, commandLine);
}

std::uint64_t AvailablePhysicalMemory() {
  // What the kernel estimates can be had without swapping; free pages alone
  // would count the page cache as used.
  std::ifstream meminfo("/proc/meminfo");
  std::string field;
  std::uint64_t kib = 0;
  while (meminfo >> field >> kib) {
    if (field == "MemAvailable:") return kib * 1024;
    meminfo.ignore(256, '\n');
  }
  return static_cast<std::uint64_t>(::sysconf(_SC_AVPHYS_PAGES)) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace plat
