/*
 * Runs built programs as child processes and gives back their exit status and output. Child
 * environments come from one filter that keeps the tester's own settings out, and each run has a
 * temporary capture directory. A program can run to its end in one call, be started on a pipe and
 * finished later, or be driven through a pseudo-terminal whose output gathers in the PtyProgram.
 * The two split forms must be started before they are typed to or read, and finished so that the
 * child is reaped. Helpers prepare program directories, change the user, and read back snapshots
 * and position reports.
 */
#include "tests/common/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/program_module.h"

extern char** environ;

namespace hanread_test {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEngFontBytes = 3072;
constexpr std::size_t kKorFontBytes = 56400;
constexpr std::size_t kKsxFontBytes = 212064;
// Parallel to kFontNames: ProgramDir uses one index for both, so the sizes must stay in the order
// of the names.
constexpr std::size_t kFontSizes[] = {kEngFontBytes, kKorFontBytes, kKsxFontBytes};
constexpr auto kFileWaitBound = std::chrono::seconds(30);
constexpr auto kFileWaitStep = std::chrono::milliseconds(10);
// Where a run looks for its settings file unless the options say: nowhere.
constexpr const char* kConfigHomeEntry = "XDG_CONFIG_HOME=";
constexpr const char* kNoConfigHome = "/nonexistent/hanread-test-config";

// The options' variables take the place of the test's own of the same name.
bool set_by_options(const char* entry, const RunOptions& options) {
  // An entry has the form NAME=value, so the character after the matched prefix must be '='. An
  // option named HOME thus replaces "HOME=/root" but leaves "HOMEPAGE=x" alone.
  for (const auto& variable : options.env) {
    if (std::strncmp(entry, variable.first.c_str(), variable.first.size()) == 0 &&
        entry[variable.first.size()] == '=') {
      return true;
    }
  }
  return false;
}

// A run's per-file places and its caches live as long as the run, unless the options
// name their directories: each test then starts from no places, as it starts from no
// bookmark.hrb, and nothing lands in the tester's own. Every user may write it, as a run
// may give up root.
constexpr const char* kRunDirectoryVariables[] = {"XDG_STATE_HOME", "XDG_CACHE_HOME"};

bool names_run_directory(const char* entry) {
  for (const char* variable : kRunDirectoryVariables) {
    const std::size_t length = std::strlen(variable);
    if (std::strncmp(entry, variable, length) == 0 && entry[length] == '=') return true;
  }
  return false;
}
// Mode 0711: mkdtemp makes the capture directory 0700, which would stop a run under another user
// from reaching the state directory inside it.
constexpr fs::perms kTraversable = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
constexpr fs::perms kSharedState = fs::perms::all | fs::perms::sticky_bit;

// Empties and remakes the state directory, so it must not be called while a program still uses the
// same capture. The modes are set after creation because the umask would otherwise trim them.
std::string run_state_directory(const std::string& capture) {
  const std::string state = capture + "/state";
  fs::remove_all(state);  // a RunningProgram's capture serves run after run
  fs::create_directory(state);
  fs::permissions(capture, kTraversable);
  fs::permissions(state, kSharedState);
  return state;
}

// Builds the environment in two passes: first the inherited entries, less those that the run sets
// itself, then the run's own. Dropping before adding matters, since with two entries of one name a
// lookup would usually find the inherited one. The capture directory is touched only if a run
// directory variable is missing from the options.
std::vector<std::string> child_environment(const RunOptions& options, const std::string& capture) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const bool own_config = std::strncmp(*e, kConfigHomeEntry, std::strlen(kConfigHomeEntry)) == 0;
    if (std::strncmp(*e, "HANREAD_", 8) != 0 && !own_config && !names_run_directory(*e) && !set_by_options(*e, options)) {
      env.emplace_back(*e);
    }
  }
  bool video_named = false;
  for (const auto& [name, value] : options.env) {
    env.push_back(name + "=" + value);
    video_named = video_named || name == "HANREAD_VIDEO";
  }
  // Inherited HANREAD_ variables were dropped above, so without a choice in the options this
  // default holds whatever the tester has set.
  if (!video_named) env.emplace_back("HANREAD_VIDEO=none");
  // The user's own settings file stays out of the tests' runs.
  if (!set_by_options(kConfigHomeEntry, options)) env.emplace_back(std::string(kConfigHomeEntry) + kNoConfigHome);
  std::string run_directory;
  for (const char* variable : kRunDirectoryVariables) {
    if (set_by_options((std::string(variable) + "=").c_str(), options)) continue;
    // Made at the first variable that needs it and shared by the second; a second call would wipe
    // and remake the directory.
    if (run_directory.empty()) run_directory = run_state_directory(capture);
    env.push_back(std::string(variable) + "=" + run_directory);
  }
  return env;
}

// The result points into the strings, which must outlive it and stay unchanged until exec. The
// closing null is how execve finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// In the child: only async-signal-safe calls until exec.
pid_t spawn(const std::string& path, const RunOptions& options, int input_fd, const std::string& capture,
            const std::string& out_path, const std::string& err_path) {
  // Argument and environment arrays and the user lookup are finished before the fork, because they
  // allocate or use library state that the child may not touch. The child sees them at the same
  // addresses in its copy of the memory.
  std::vector<std::string> args = {path};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = child_environment(options, capture);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  const passwd* user = options.user >= 0 ? getpwuid(static_cast<uid_t>(options.user)) : nullptr;
  if (options.user >= 0 && user == nullptr) throw std::runtime_error("no such user");
  const gid_t group = user != nullptr ? user->pw_gid : 0;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The copies that dup2 makes do not inherit close-on-exec, so the program keeps descriptor 0
    // although input_fd itself closes at exec. The output files are opened before the change of
    // directory and user, so neither affects where they go or whether they can be created.
    if (out < 0 || err < 0 || dup2(input_fd, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(127);
    // The order is fixed: once setuid has given up root, the process may no longer change its
    // groups.
    if (options.user >= 0 && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(options.user) != 0)) _exit(127);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Folds both ways of ending into one number, as a shell does: exit code 3 gives 3, and an end by
// signal 11 gives 139. A wait interrupted by a signal is simply repeated.
int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

// Gives -1 when root finds no user "nobody"; spawn takes a negative user as "do not change user",
// and chown takes it as "leave the owner".
int reader_user() {
  if (geteuid() != 0) return static_cast<int>(geteuid());
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? static_cast<int>(nobody->pw_uid) : -1;
}

// Naming both XDG directories here also keeps child_environment from making a state directory in
// the capture, so places and caches land under home and can be inspected there after the run.
void run_as_reader(const std::vector<std::string>& written, const std::string& home, RunOptions* options) {
  options->user = reader_user();
  for (const std::string& directory : written) {
    if (chown(directory.c_str(), static_cast<uid_t>(options->user), static_cast<gid_t>(-1)) != 0) {
      throw std::runtime_error("cannot hand " + directory + " to the reader");
    }
  }
  options->env.insert(options->env.end(), {{"HOME", home},
                                           {"XDG_CACHE_HOME", home + "/.cache"},
                                           {"XDG_STATE_HOME", home + "/.local/state"}});
}

std::string bin_dir() { return HANREAD_BIN_DIR; }
std::string source_dir() { return HANREAD_SOURCE_DIR; }

// A file that cannot be opened reads as "", the same as an empty one; callers that must tell them
// apart need file_exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) { return fs::exists(path); }

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string and afterwards
  // holds the real path.
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/hanread-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Copies the program and whatever modules are built. A font that is not built is replaced by a
// zero-filled file of the expected size, so each font name exists beside the program.
ProgramDir::ProgramDir(const std::string& program_name) : program(program_name) {
  fs::copy_file(bin_dir() + "/" + program, program_path());
  for (const char* module : kModuleFiles) {
    const std::string built = bin_dir() + "/" + module;
    if (fs::exists(built)) fs::copy_file(built, path + "/" + module);
  }
  for (std::size_t i = 0; i < std::size(kFontNames); ++i) {
    const std::string built = bin_dir() + "/" + kFontNames[i];
    const std::string copy = path + "/" + kFontNames[i];
    if (fs::exists(built)) {
      fs::copy_file(built, copy);
    } else {
      write_file(copy, std::string(kFontSizes[i], '\0'));
    }
  }
}

std::string ProgramDir::program_path() const { return path + "/" + program; }
std::string ProgramDir::bookmark_path() const { return path + "/bookmark.hrb"; }

// Rewrites the call in place: "prog a" becomes setpriv with its id options, then "prog a" as its
// last arguments. The old path must go into args before it is overwritten. False means that root
// has no setpriv to use, and then path and options are unchanged.
bool run_unprivileged(std::string* path, RunOptions* options) {
  if (geteuid() != 0) return true;
  constexpr const char* kSetpriv = "/usr/bin/setpriv";
  if (access(kSetpriv, X_OK) != 0) return false;
  const std::string id = std::to_string(kUnprivilegedUser);
  std::vector<std::string> args = {"--reuid=" + id, "--regid=" + id, "--clear-groups", *path};
  args.insert(args.end(), options->args.begin(), options->args.end());
  options->args = args;
  *path = kSetpriv;
  return true;
}

// setpriv exits with 126 or 127 when it cannot execute the program, and spawn's child uses 127 for
// its own failures. Without root no setpriv is put in front, so the same numbers are then the
// program's own.
bool unprivileged_run_not_started(const RunResult& run) {
  constexpr int kRefused = 126;
  constexpr int kNotFound = 127;
  return geteuid() == 0 && (run.status == kRefused || run.status == kNotFound);
}

// Input and output go through files rather than pipes, so neither side can block on a full pipe
// however much is written. The results are read before capture goes out of scope and deletes them.
RunResult run_program(const std::string& path, const RunOptions& options) {
  TempDir capture;
  const std::string in_path = capture.path + "/in";
  write_file(in_path, options.input);
  const int input_fd = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (input_fd < 0) throw std::runtime_error("cannot open " + in_path);
  const std::string out_path = capture.path + "/out";
  const std::string err_path = capture.path + "/err";
  const pid_t pid = spawn(path, options, input_fd, capture.path, out_path, err_path);
  close(input_fd);
  const int status = wait_status(pid);
  return {status, read_file(out_path), read_file(err_path)};
}

void start_program(const std::string& path, const RunOptions& options, RunningProgram* running) {
  int pipe_fds[2];
  // Close-on-exec keeps the pipe's writing end out of the program. If it held a copy, closing
  // input_fd in the parent would never give it an end of input.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  running->out_path = running->capture.path + "/out";
  running->err_path = running->capture.path + "/err";
  running->pid = spawn(path, options, pipe_fds[0], running->capture.path, running->out_path, running->err_path);
  close(pipe_fds[0]);
  running->input_fd = pipe_fds[1];
  // With the signal ignored, writing to a program that has already ended returns an error, which
  // becomes the exception below, instead of killing the test process. The setting is process-wide.
  signal(SIGPIPE, SIG_IGN);
  const std::string& input = options.input;
  if (!input.empty() && write(running->input_fd, input.data(), input.size()) < 0) {
    throw std::runtime_error("cannot write to the program");
  }
}

RunResult finish_program(RunningProgram* running) {
  // Closing the pipe is the program's end of input, so it comes before the wait; a program that
  // reads to the end would otherwise never exit. The wait itself has no time limit.
  if (running->input_fd >= 0) close(running->input_fd);
  running->input_fd = -1;
  const int status = wait_status(running->pid);
  return {status, read_file(running->out_path), read_file(running->err_path)};
}

// Input arrives later through type_in_pty; options.input and options.user are not used here. The
// window size is given to openpty, so the program finds it in place from its first query.
void start_in_pty(const std::string& path, const RunOptions& options, int columns, int rows, PtyProgram* running) {
  std::vector<std::string> args = {path};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = child_environment(options, running->capture.path);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int slave = -1;
  if (openpty(&running->master_fd, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  fcntl(running->master_fd, F_SETFD, FD_CLOEXEC);
  running->output.clear();
  running->pid = fork();
  if (running->pid < 0) throw std::runtime_error("fork failed");
  if (running->pid == 0) {
    // A terminal can become the controlling one only for a session leader that has none, hence
    // setsid before TIOCSCTTY.
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(127);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
    close(slave);
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(127);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held the slave open, the master would not report a hangup after the program
  // ended, and read_pty_once could not tell that the terminal is closed.
  close(slave);
}

namespace {

// Reads what is there within wait; false once the terminal is closed.
bool read_pty_once(PtyProgram* running, std::chrono::milliseconds wait) {
  pollfd ready = {running->master_fd, POLLIN, 0};
  // A timeout counts as still open, so true does not mean that anything was read.
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[65536];
  const ssize_t got = read(running->master_fd, buffer, sizeof buffer);
  if (got <= 0) return false;
  running->output.append(buffer, static_cast<std::size_t>(got));
  return true;
}

constexpr auto kPtyStep = std::chrono::milliseconds(10);

}  // namespace

// Searches all output gathered since the start, so text that appeared earlier matches at once. To
// wait for a repeat, the caller must clear running->output first.
bool read_pty_until(PtyProgram* running, const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running->output.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !read_pty_once(running, kPtyStep)) {
      return running->output.find(text) != std::string::npos;
    }
  }
  return true;
}

void type_in_pty(PtyProgram* running, const std::string& bytes) {
  if (write(running->master_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

// Returns -1 if the limit passes, after killing and reaping the program. With read_output the
// terminal is drained while waiting, since a program that fills its buffer would block and never
// exit.
int finish_pty_program(PtyProgram* running, std::chrono::milliseconds limit, bool read_output) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(running->pid, &status, WNOHANG);
    if (ended == running->pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(running->pid, SIGKILL);
      waitpid(running->pid, &status, 0);
      close(running->master_fd);
      return -1;
    }
    // Once the terminal is closed reads return at once, so the sleep keeps the loop from spinning
    // until waitpid sees the end.
    if (!read_output || !read_pty_once(running, kPtyStep)) std::this_thread::sleep_for(kPtyStep);
  }
  // Output written just before the exit may still lie in the terminal; it is collected without
  // waiting before the master is closed.
  pollfd ready = {running->master_fd, POLLIN, 0};
  while (read_output && poll(&ready, 1, 0) > 0 && read_pty_once(running, std::chrono::milliseconds(0))) {
  }
  close(running->master_fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult run_in_child(const std::function<void()>& body) {
  TempDir capture;
  const std::string out_path = capture.path + "/out";
  // Text still buffered at the fork would exist in both processes, and the child's copy would end
  // up in the captured output.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    body();
    // std::exit flushes the stdio buffers into the file, which _exit would not do. If body
    // returns, the status is 0; stderr is not captured.
    std::exit(0);
  }
  const int status = wait_status(pid);
  return {status, read_file(out_path), ""};
}

// Waits for the name to exist, not for its contents to be complete, and gives up with false after
// kFileWaitBound.
bool wait_for_file(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kFileWaitBound;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kFileWaitStep);
  }
  return true;
}

std::string snapshot_path(const std::string& dir, int number) {
  // Number 7 gives "/0007.cga". Sixteen bytes just hold the largest int: a slash, ten digits, four
  // characters of extension and the NUL.
  char name[16];
  std::snprintf(name, sizeof name, "/%04d.cga", number);
  return dir + name;
}

// Numbering starts at 1, so frames[0] is 0001.cga; the first missing number ends the list, even if
// later files exist.
std::vector<std::string> read_snapshots(const std::string& dir) {
  std::vector<std::string> frames;
  for (int number = 1; file_exists(snapshot_path(dir, number)); ++number) {
    frames.push_back(read_file(snapshot_path(dir, number)));
  }
  return frames;
}

// Takes the last report in the output, and stoll stops at the slash: "File Position: 1200/5000
// (24%)" gives 1200. No report gives -1.
int64_t reported_position(const std::string& out) {
  constexpr const char* kReport = "File Position: ";
  const std::size_t at = out.rfind(kReport);
  return at == std::string::npos ? -1 : std::stoll(out.substr(at + std::strlen(kReport)));
}

// The percentage is cut, not rounded: position 2 of 3 gives 66%. An empty file gives 0% and avoids
// the division by zero.
std::string position_report(int64_t position, int64_t size) {
  return "File Position: " + std::to_string(position) + "/" + std::to_string(size) + " (" +
         std::to_string(size == 0 ? 0 : position * 100 / size) + "%)\n\n";
}

}  // namespace hanread_test
