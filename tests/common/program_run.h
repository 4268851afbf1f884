// Support for end-to-end tests of the programs.
//
//   hanread_test::ProgramDir dir(build_variant::kProgramName);   // temp dir, program + fonts
//   hanread_test::write_file(dir.path + "/doc.txt", "AB\n");
//   RunResult r = hanread_test::run_program(dir.program_path(),
//                     {.args = {"doc.txt"}, .env = {{"HANREAD_KEYS", "down esc"}},
//                      .working_dir = dir.path});
//   EXPECT_EQ(r.status, 0); EXPECT_THAT(r.out, HasSubstr("File Position: 0/3 (0%)"));
//
// Runs are headless: every HANREAD_* variable of the test's own environment is
// dropped and HANREAD_VIDEO=none is set unless the options name it. A variable the
// options name replaces the test's own. XDG_CONFIG_HOME names a directory that does
// not exist unless the options name it, so the user's settings file stays out.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hanread_test {

// Where the build puts the programs and fonts (build/bin).
std::string bin_dir();
// The source tree.
std::string source_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on destruction.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// The font files a program directory holds beside the program.
inline constexpr const char* kFontNames[] = {"eng6x12.fnt", "kor10x12.fnt", "ksx1001.fnt"};

// A temporary program directory: a copy of bin_dir()/program, its window module and the
// three fonts beside it (the built ones when present, else blank fonts of the right sizes), so that a
// run's bookmark.hrb never lands in the build tree.
struct ProgramDir : TempDir {
  explicit ProgramDir(const std::string& program);
  std::string program_path() const;
  std::string bookmark_path() const;
  std::string program;
};

struct RunOptions {
  std::vector<std::string> args = {};  // after argv[0]
  std::vector<std::pair<std::string, std::string>> env = {};
  std::string working_dir = {};  // empty: the test's own
  std::string input = {};        // standard input
  // The user the program runs as, in that user's own group (only root may choose
  // another); -1: the caller.
  int user = -1;
};

// A user to run the program as, as a reader would: root gives the run to nobody (libX11,
// for one, keeps no caches for root); anyone else runs it as themselves. -1 when root
// finds no nobody.
int reader_user();

// Runs the program as reader_user(), its home (caches and state) in home, and hands
// the directories the run writes to it.
void run_as_reader(const std::vector<std::string>& written, const std::string& home, RunOptions* options);

struct RunResult {
  int status;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs the program at path (argv[0] is path itself) and waits for it.
RunResult run_program(const std::string& path, const RunOptions& options);

// A program left running, its standard input a pipe held open by the test.
struct RunningProgram {
  pid_t pid;
  int input_fd;
  std::string out_path;
  std::string err_path;
  TempDir capture;
};
// Starts the program; options.input is written to the pipe, which stays open.
void start_program(const std::string& path, const RunOptions& options, RunningProgram* running);
// Closes the input pipe, waits, and collects the output.
RunResult finish_program(RunningProgram* running);

// The user a test runs a program as when root, whom no permission stops, must be
// refused what a user is.
inline constexpr uid_t kUnprivilegedUser = 65534;
// Makes a run of *path an unprivileged user's: through setpriv as kUnprivilegedUser
// when this process is root, else unchanged. False when root cannot give up its rights
// here (no setpriv). A run that setpriv could not start ends with status 126 or 127.
bool run_unprivileged(std::string* path, RunOptions* options);
// Whether such a run never started: the user cannot reach the program (setpriv's 126
// when it is refused, 127 when it is not found), which says nothing of the program.
bool unprivileged_run_not_started(const RunResult& run);

// A program on the slave side of a pseudo-terminal that the test plays: what the
// program writes waits at master_fd, to be read or left unread, and what the test
// writes there is typed. Standard input, output and error are the terminal.
struct PtyProgram {
  pid_t pid;
  int master_fd;
  std::string output;  // what was read so far
  TempDir capture;     // the run's state directory
};
void start_in_pty(const std::string& path, const RunOptions& options, int columns, int rows, PtyProgram* running);
// Reads what the program writes until all of it holds text, or limit has passed; true
// if it does.
bool read_pty_until(PtyProgram* running, const std::string& text, std::chrono::milliseconds limit);
// Types bytes on the terminal.
void type_in_pty(PtyProgram* running, const std::string& bytes);
// Waits up to limit for the program to end, reading its output unless told not to;
// its exit status (128 + signal number), or -1 when it is still running after limit (it
// is then killed).
int finish_pty_program(PtyProgram* running, std::chrono::milliseconds limit, bool read_output = true);

// Runs body in a forked child with its standard output captured, for code that ends
// the process (the assertion report). A body that returns exits with status 0.
RunResult run_in_child(const std::function<void()>& body);

// Waits (up to a generous bound) until path exists; false if it never does.
bool wait_for_file(const std::string& path);

// The snapshot that HANREAD_SNAPSHOTS=dir writes before key number (from 1) is read:
// dir/0001.cga and so on.
std::string snapshot_path(const std::string& dir, int number);
// Every snapshot in dir, in order: 16 KiB of CGA memory each.
std::vector<std::string> read_snapshots(const std::string& dir);

// The position P of the last "File Position: P/S (N%)" in a run's output, or -1.
int64_t reported_position(const std::string& out);
// The report that ends a run whose last page is at position of size bytes, and the
// blank line after it.
std::string position_report(int64_t position, int64_t size);

}  // namespace hanread_test
