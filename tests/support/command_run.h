// Runs spindrel-sandbox as a user would, from a shell or in the background, in a test's own folder.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace spindrel_test {

struct CommandRun {
  int code = -1;  // exit code, or 128 + signal as a shell shows it
  std::string out;
  std::string err;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file at `path` with `bytes`.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Single-quoted for the shell.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A wait status as a shell shows it.
inline int statusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Runs `script` with sh in `folder` after `exports` (shell assignments such as "S='...'"); its
// standard output and error are caught in files there and removed again.
inline CommandRun runShell(const std::filesystem::path& folder, const std::string& exports, const std::string& script) {
  const std::filesystem::path out = folder / ".out";
  const std::filesystem::path err = folder / ".err";
  const std::string line = "cd " + quoted(folder.string()) + " && export " + exports + " && { " + script + "; } >" +
                           quoted(out.string()) + " 2>" + quoted(err.string());
  CommandRun r;
  r.code = statusCode(std::system(line.c_str()));
  r.out = readFile(out);
  r.err = readFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Starts `command` with `args` in the background, with the environment `envp`, its standard output
// and error into .bg-out and .bg-err in `folder`. Returns the process id, or -1.
inline pid_t spawnInBackground(const std::filesystem::path& folder, std::string command, std::vector<std::string> args,
                               char* const* envp) {
  std::vector<char*> argv{command.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (folder / ".bg-out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (folder / ".bg-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace spindrel_test
