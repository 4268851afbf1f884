// Documents that arrive through a pipe or compressed: they page as the same text read
// from a plain file would, whatever the writer does, and a pipe's is remembered by no
// bookmark.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_module.h"
#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunningProgram;
using hanread_test::RunOptions;
using hanread_test::RunResult;
using ::testing::HasSubstr;

// Korean and ASCII lines, EUC-KR, long enough for many pages and more than one 64 KiB
// block of a spool.
std::string many_pages() {
  std::string text;
  for (int line = 0; text.size() < 300 * 1024; ++line) {
    text += "line " + std::to_string(line) + " \xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD \xC0\xD0\xB1\xE2\r\n";
  }
  return text;
}

const std::string kText = many_pages();

struct Compressor {
  const char* name;
  const char* command;  // reads in.txt, writes out.bin
};

const Compressor kCompressors[] = {
    {"gzip", "gzip -c in.txt > out.bin"},
    // Blocks of 100 kB rather than 900, so that a cut file still holds whole blocks.
    {"bzip2", "bzip2 -1 -c in.txt > out.bin"},
    {"xz", "xz -c in.txt > out.bin"},
    {"zstd", "zstd -q -c in.txt > out.bin"},
};

class SpoolRun : public testing::Test {
 protected:
  std::string in_dir(const std::string& name) const { return dir.path + "/" + name; }

  // The text compressed by the command, as bytes.
  std::string compressed(const Compressor& compressor, const std::string& text) {
    hanread_test::write_file(in_dir("in.txt"), text);
    const std::string command = "cd '" + dir.path + "' && " + compressor.command;
    EXPECT_EQ(std::system(command.c_str()), 0) << compressor.command;
    return hanread_test::read_file(in_dir("out.bin"));
  }

  RunOptions options(std::vector<std::string> args, const std::string& keys, const std::string& shots = "") {
    std::vector<std::pair<std::string, std::string>> env = {{"HANREAD_KEYS", keys}, {"HANREAD_KEYMAP", "extended"}};
    if (!shots.empty()) env.emplace_back("HANREAD_SNAPSHOTS", shots);
    return {.args = std::move(args), .env = std::move(env), .working_dir = dir.path};
  }

  // The plain file's run: what every other way of reading the same text must show.
  RunResult plain_run(const std::string& text, const std::string& keys, const std::string& shots) {
    hanread_test::write_file(in_dir("plain.txt"), text);
    const RunResult run = hanread_test::run_program(dir.program_path(), options({"plain.txt"}, keys, shots));
    std::filesystem::remove(dir.bookmark_path());
    return run;
  }

  // Runs with the bytes on a pipe, written by the test as the writer function says.
  RunResult piped_run(const std::vector<std::string>& args, const std::string& keys, const std::string& shots,
                      const std::function<void(int fd)>& writer) {
    RunningProgram running;
    hanread_test::start_program(dir.program_path(), options(args, keys, shots), &running);
    writer(running.input_fd);
    return hanread_test::finish_program(&running);
  }

  ProgramDir dir{build_variant::kProgramName};
  hanread_test::TempDir shots_plain;
  hanread_test::TempDir shots_other;
};

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;  // the program has gone: what it read is what the test checks
    done += static_cast<std::size_t>(n);
  }
}

std::function<void(int)> writes(const std::string& bytes) {
  return [bytes](int fd) { write_all(fd, bytes); };
}

constexpr const char* kPagingKeys = "down down end up home down";

TEST_F(SpoolRun, EachCompressionPagesAsItsTextFromAFileAndFromAPipe) {
  const RunResult plain = plain_run(kText, kPagingKeys, shots_plain.path);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> frames = hanread_test::read_snapshots(shots_plain.path);
  for (const Compressor& compressor : kCompressors) {
    SCOPED_TRACE(compressor.name);
    const std::string bytes = compressed(compressor, kText);
    // Known by its magic bytes: the name says nothing.
    hanread_test::write_file(in_dir("document.dat"), bytes);
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(piped ? "piped" : "file");
      std::filesystem::remove_all(shots_other.path);
      std::filesystem::create_directory(shots_other.path);
      const RunResult run = piped ? piped_run({"-"}, kPagingKeys, shots_other.path, writes(bytes))
                                  : hanread_test::run_program(dir.program_path(),
                                                              options({"document.dat"}, kPagingKeys, shots_other.path));
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, plain.out);
      EXPECT_EQ(hanread_test::read_snapshots(shots_other.path), frames);
      // A compressed file is remembered by its name and its own size; a pipe not at all.
      EXPECT_EQ(hanread_test::file_exists(dir.bookmark_path()), !piped);
      if (!piped) {
        const std::string bookmark = hanread_test::read_file(dir.bookmark_path());
        EXPECT_EQ(bookmark.substr(0, 13), std::string("DOCUMENT.DAT\0", 13));
      }
      std::filesystem::remove(dir.bookmark_path());
    }
  }
}

// What arrived before the damage is kept and shown; the message says what happened.
TEST_F(SpoolRun, DamagedCompressedDataKeepsWhatCameBeforeIt) {
  for (const Compressor& compressor : kCompressors) {
    SCOPED_TRACE(compressor.name);
    const std::string bytes = compressed(compressor, kText);
    hanread_test::write_file(in_dir("cut.dat"), bytes.substr(0, bytes.size() * 2 / 3));
    const RunResult run = hanread_test::run_program(dir.program_path(), options({"cut.dat"}, "end"));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("hanread: CUT.DAT: the data is damaged after "));
    EXPECT_THAT(run.err, HasSubstr("what came before it is shown"));
    const int64_t position = hanread_test::reported_position(run.out);
    EXPECT_GT(position, 0);
    EXPECT_LT(position, static_cast<int64_t>(kText.size()));
  }
}

// libarchive, and what it brings, is mapped only by a run that spools. Without the
// module that holds it the program still reads plain files, and says why it cannot
// read a compressed one.
TEST_F(SpoolRun, OnlyASpooledRunLoadsLibarchive) {
  hanread_test::write_file(in_dir("plain.txt"), kText);
  hanread_test::write_file(in_dir("document.dat"), compressed(kCompressors[0], kText));
  const auto loads_libarchive = [&](const char* name) {
    RunOptions traced = options({name}, "esc");
    traced.env.emplace_back("LD_DEBUG", "files");
    const RunResult run = hanread_test::run_program(dir.program_path(), traced);
    EXPECT_EQ(run.status, 0) << name;
    return run.err.find("libarchive.so") != std::string::npos;
  };
  EXPECT_FALSE(loads_libarchive("plain.txt"));
  EXPECT_TRUE(loads_libarchive("document.dat"));
  std::filesystem::remove(dir.path + "/" + kArchiveModuleFile);
  const RunResult plain = hanread_test::run_program(dir.program_path(), options({"plain.txt"}, "esc"));
  EXPECT_EQ(plain.status, 0) << plain.err;
  const RunResult refused = hanread_test::run_program(dir.program_path(), options({"document.dat"}, "esc"));
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.err, HasSubstr("hanread: document.dat: cannot load the decompressor: "));
  EXPECT_THAT(refused.err, HasSubstr(kArchiveModuleFile));
}

// A writer that takes its time: End waits for all of it, and the last page is the one
// the plain file shows.
TEST_F(SpoolRun, EndWaitsForASlowWriter) {
  const RunResult plain = plain_run(kText, "end", shots_plain.path);
  const RunResult run = piped_run({"-"}, "end", shots_other.path, [](int fd) {
    for (std::size_t at = 0; at < kText.size(); at += kText.size() / 4) {
      write_all(fd, kText.substr(at, kText.size() / 4));
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(hanread_test::read_snapshots(shots_other.path).back(), hanread_test::read_snapshots(shots_plain.path).back());
}

// Esc ends End's wait: the page stays, with what had come by then.
TEST_F(SpoolRun, EscStopsEndsWait) {
  const std::string half = kText.substr(0, kText.size() / 2);
  const RunResult run = piped_run({"-"}, "end esc", "", [&half](int fd) {
    write_all(fd, half);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    write_all(fd, kText.substr(half.size()));
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(hanread_test::reported_position(run.out), 0);
  EXPECT_THAT(run.out, testing::Not(HasSubstr(hanread_test::position_report(0, static_cast<int64_t>(kText.size())))));
}

// A slow writer's first line shows without waiting for more (nor for the bytes a
// compression's magic would need).
TEST_F(SpoolRun, ASlowWritersFirstLineShowsAtOnce) {
  const RunResult plain = plain_run("first\n", "esc", shots_plain.path);
  const RunResult run = piped_run({"-"}, "esc", shots_other.path, [](int fd) {
    write_all(fd, "first\n");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    write_all(fd, "second\n");
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(hanread_test::read_snapshots(shots_other.path), hanread_test::read_snapshots(shots_plain.path));
}

// A writer that dies leaves a document of what it wrote; dying inside a compressed
// stream, it leaves that much of the text, and says so.
TEST_F(SpoolRun, AWriterThatDiesLeavesWhatItWrote) {
  const std::string half = kText.substr(0, kText.size() / 2);
  const RunResult plain = plain_run(half, "end", shots_plain.path);
  const RunResult run = piped_run({"-"}, "end", shots_other.path, writes(half));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, plain.out);

  const std::string gzip = compressed(kCompressors[0], kText);
  const RunResult cut = piped_run({"-"}, "end", "", writes(gzip.substr(0, gzip.size() / 2)));
  EXPECT_EQ(cut.status, 0);
  EXPECT_THAT(cut.err, HasSubstr("hanread: (stdin): the data is damaged after "));
}

TEST_F(SpoolRun, AnEmptyPipeIsAnEmptyDocument) {
  const RunResult run = piped_run({"-"}, "down end", "", writes(""));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(run.out.size() - hanread_test::position_report(0, 0).size()),
            hanread_test::position_report(0, 0));
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
}

// Bytes of every value, NUL and the compressions' first bytes among them, page as
// they would from a file.
TEST_F(SpoolRun, BinaryInputPagesAsFromAFile) {
  std::string binary;
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 7919 + i / 251) & 0xFF);
  const RunResult plain = plain_run(binary, kPagingKeys, shots_plain.path);
  const RunResult run = piped_run({"-"}, kPagingKeys, shots_other.path, writes(binary));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(hanread_test::read_snapshots(shots_other.path), hanread_test::read_snapshots(shots_plain.path));
}

// Headless, a pipe with no file name holds the keys, as it always did; "-" makes it the
// document, after "--" too (as for cat); a file named "-" is "./-".
TEST_F(SpoolRun, StandardInputIsTheDocumentOnlyWhenNamed) {
  hanread_test::write_file(in_dir("-"), "a file named -\n");
  const RunResult keys = piped_run({}, "", "", writes("down\n"));
  EXPECT_EQ(keys.status, 0);
  EXPECT_THAT(keys.out, HasSubstr("Usage : Hanread [File"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-"}, {"--", "-"}}) {
    const RunResult piped = piped_run(args, "esc", "", writes("the pipe\n"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_THAT(piped.out, HasSubstr(hanread_test::position_report(0, 9)));
  }
  const RunResult file = piped_run({"./-"}, "esc", "", writes("the pipe\n"));
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_THAT(file.out, HasSubstr(hanread_test::position_report(0, 15)));
}

}  // namespace

// A compressed document's text lies mostly past its own (compressed) size, by which it is
// remembered: its place must still be where it is reopened.
TEST_F(SpoolRun, ACompressedDocumentReopensAtThePlaceLeftDeepInIt) {
  const hanread_test::TempDir state;
  for (const Compressor& compressor : kCompressors) {
    SCOPED_TRACE(compressor.name);
    const std::string bytes = compressed(compressor, kText);
    hanread_test::write_file(in_dir("document.dat"), bytes);
    RunOptions left = options({"document.dat"}, "end up");
    left.env.emplace_back("XDG_STATE_HOME", state.path);
    const RunResult first = hanread_test::run_program(dir.program_path(), left);
    ASSERT_EQ(first.status, 0) << first.err;
    const int64_t position = hanread_test::reported_position(first.out);
    ASSERT_GT(position, static_cast<int64_t>(bytes.size())) << "the place left lies past the compressed size";
    RunOptions again = options({"document.dat"}, "q");
    again.env.emplace_back("XDG_STATE_HOME", state.path);
    const RunResult second = hanread_test::run_program(dir.program_path(), again);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(hanread_test::reported_position(second.out), position);
    std::filesystem::remove(dir.bookmark_path());
  }
}
