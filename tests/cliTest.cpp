// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// kestrova-list as a user runs it: its output bytes, its colour, its errors and exit status, on
// a share that fails, hangs or never ends, out of memory and with nowhere to write. The command
// line that it shares with kestrova is tried in commandLineTest.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include "outputDirTree.h"
#include "posixDirSource.h"
#include "recordedLines.h"
#include "runCommand.h"
#include "statusRecorder.h"
#include "tempTree.h"
#include "testFs.h"
#include "withTestFs.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

// Runs `kestrova-list ARGS` through the shell, with `env` before it and `pipe` after it.
TRun RunList(const TTempTree& scratch, const std::string& args, const std::string& env = "",
             const std::string& pipe = "") {
  return RunCommand(scratch, KESTROVA_LIST, args, env, pipe);
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Folder("t");
    tree_.File("t/f");
  }
  std::string Tree() const { return "'" + tree_.Path("t") + "'"; }

  TTempTree scratch_;
  TTempTree tree_;
};

TEST_F(CliTest, WritesPlainLinesWithoutColorOffATerminal) {
  const std::string heading = tree_.Path("t");
  const std::string plain = heading + "\n├(1)f\n└█\n";
  EXPECT_EQ(RunList(scratch_, Tree()).out, plain);
  EXPECT_EQ(RunList(scratch_, "--color=never " + Tree()).out, plain);
  EXPECT_EQ(RunList(scratch_, "--color=auto " + Tree()).out, plain);
  const TRun here = RunList(scratch_, "", "cd " + Tree() + " &&");
  EXPECT_EQ(here.out, ".\n├(1)f\n└█\n");
  EXPECT_EQ(here.status, 0);
}

TEST_F(CliTest, ColorCarriesEachLinesAttributes) {
  const std::string colored = "\x1b[1;38;2;0;0;255m" + tree_.Path("t") +
                              "\x1b[0m\n"
                              "\x1b[38;2;255;0;0m├(1)f\x1b[0m\n"
                              "\x1b[38;2;255;0;0m└█\x1b[0m\n";
  EXPECT_EQ(RunList(scratch_, "--color=always " + Tree()).out, colored);
  EXPECT_EQ(RunList(scratch_, "--color " + Tree(), "NO_COLOR=1").out, colored);
}

TEST_F(CliTest, PathThatIsNoFolderGetsTheHeadingAMessageAndStatusTwo) {
  for (const std::string& path : {tree_.Path("t/f"), tree_.Path("missing")}) {
    const TRun run = RunList(scratch_, "'" + path + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, path + "\n");
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
  }
}

TEST_F(CliTest, AWrongColourIsRefused) {
  const TRun run = RunList(scratch_, "--color=sometimes " + Tree());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kestrova-list: --color takes auto, always or never, not 'sometimes'\n"
            "Try 'kestrova-list --help' for more information.\n");
}

// Under `ulimit -n 64`, a limit the program cannot raise, with most descriptors held by the shell,
// the listing is still whole; with one left, enough to start the program and open the folder but
// not a subfolder, the user is told and the exit status says so.
TEST_F(CliTest, ShortageOfDescriptorsIsToldNotHidden) {
  std::string path = "t/chain/";
  tree_.Folder("t/chain");
  for (int i = 0; i < 50; ++i) {
    tree_.Folder(path + "d");
    tree_.File(path + "f");
    path += "d/";
  }
  const auto holding = [](int last) {
    std::string shell = "ulimit -n 64 &&";
    for (int fd = 3; fd <= last; ++fd) shell += " exec " + std::to_string(fd) + "</dev/null &&";
    return shell;
  };
  const std::string chain = "'" + tree_.Path("t/chain") + "'";
  const TRun whole = RunList(scratch_, chain);
  ASSERT_EQ(whole.status, 0);

  const TRun few = RunList(scratch_, chain, holding(56));
  EXPECT_EQ(few.status, 0) << few.err;
  EXPECT_EQ(few.out, whole.out);

#ifdef __SANITIZE_ADDRESS__
  // The sanitizer build's checks of dynamic types need a descriptor of their own to work.
  return;
#endif
  const TRun none = RunList(scratch_, chain, holding(62));
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.out.starts_with(tree_.Path("t/chain") + "\n"));
  EXPECT_LT(none.out.size(), whole.out.size() / 10);
  EXPECT_NE(none.err.find("kestrova-list: no file descriptor left"), std::string::npos) << none.err;
}

// With nowhere to write, a PATH that is not a folder is still told.
TEST_F(CliTest, MissingFolderIsToldWhenTheOutputCannotBeWritten) {
  const std::string missing = tree_.Path("missing");
  const std::string err = scratch_.Path("err");
  const std::string command = "'" KESTROVA_LIST "' '" + missing + "' >/dev/full 2>'" + err + "'";
  const int status = std::system(("bash -c \"" + command + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(
      ReadAll(err).starts_with("kestrova-list: " + missing + ": No such file or directory\n"))
      << ReadAll(err);
}

TEST_F(CliTest, ClosedPipeEndsQuietly) {
  for (int i = 0; i < 20000; ++i) tree_.File("t/file-with-a-longish-name-" + std::to_string(i));
  const TRun run = RunList(scratch_, Tree(), "", " | head -n 1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, tree_.Path("t") + "\n");
}

template <typename TBase>
class TWithFuse : public TWithTestFs<TBase> {
 protected:
  TTempTree scratch_;
};

struct TPartCase {
  const char* name;
  std::chrono::milliseconds delay;  // slow enough, the folder is read ahead first
  std::size_t entries;              // read before the folder fails
  const char* said;                 // how the message begins
};

class CliPartReadTest : public TWithFuse<::testing::TestWithParam<TPartCase>> {};

// A folder whose reading fails after some entries is listed as far as it was read; one that fails
// before its first stands with nothing beneath it. Each is listed exactly as the walk lists it and
// named once on standard error with the reason; the exit status says so.
TEST_P(CliPartReadTest, FolderNotReadWholeIsNamedAndListedAsFarAsItWasRead) {
  TTempTree tree;
  tree.Folder("sub");
  tree.Folder("sub/broken");
  for (int i = 0; i < 6; ++i) tree.File("sub/broken/f" + std::to_string(i));
  tree.Folder("fine");
  tree.File("fine/g");
  tree.File("file");
  LetTheTreeAge();
  const TTestFs fs(
      tree.Root(),
      TTestFsOptions().Delay(GetParam().delay).FailAfter("sub/broken", GetParam().entries));
  TRecordingSink walk;
  TStatusRecorder status;
  TPosixDirSource source;
  RunOutputCommand(fs.MountPoint(), walk, status, source);
  std::string expected;
  for (const TRecordedLine& line : walk.Lines()) expected += line.text + "\n";

  const TRun run = RunList(scratch_, "'" + fs.MountPoint() + "'");

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, std::string("kestrova-list: ") + GetParam().said + fs.MountPoint() +
                         "/sub/broken: Input/output error\n");
  const auto outline = Outline(walk.Lines());
  EXPECT_EQ(std::count_if(outline.begin(), outline.end(),
                          [](const std::string& item) { return item.starts_with("sub/broken/f"); }),
            static_cast<std::ptrdiff_t>(GetParam().entries));
  EXPECT_NE(std::find(outline.begin(), outline.end(), "sub/broken/"), outline.end());
}

INSTANTIATE_TEST_SUITE_P(
    Reading, CliPartReadTest,
    ::testing::Values(
        TPartCase{"InPartByTheWalk", std::chrono::milliseconds(0), 2, "cannot read all of "},
        TPartCase{"InPartAhead", std::chrono::milliseconds(2), 2, "cannot read all of "},
        TPartCase{"NotAtAllByTheWalk", std::chrono::milliseconds(0), 0, "cannot read "},
        TPartCase{"NotAtAllAhead", std::chrono::milliseconds(2), 0, "cannot read "}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that refuses to be opened (mode 000, to a user other than root, as which the program is
// run when the test is root) is named with the system's reason and makes the status 1; its line
// stands with nothing beneath it.
TEST_F(CliTest, FolderThatCannotBeOpenedIsNamed) {
  TTempTree tree;
  tree.Folder("locked");
  tree.File("locked/inside");
  tree.File("after");
  ASSERT_EQ(::chmod(tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(tree.Path("locked").c_str(), 0), 0);
  const std::string asUser =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  const TRun run = RunList(scratch_, "'" + tree.Root() + "'", asUser);
  ::chmod(tree.Path("locked").c_str(), 0755);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrova-list: cannot read " + tree.Root() + "/locked: Permission denied\n");
  EXPECT_NE(run.out.find("[locked]\n"), std::string::npos);
  EXPECT_EQ(run.out.find("inside"), std::string::npos);
  EXPECT_NE(run.out.find("after"), std::string::npos);
}

// A folder at the depth limit is never opened, nor one an exclusion leaves out: one the user may
// not read is not named and leaves the status 0. The listing is the walk's with the same scope;
// --summary counts what was listed, and JSON tells the folder cut off apart.
TEST_F(CliTest, DepthAndExclusionsOpenNothingTheyLeaveOut) {
  TTempTree tree;
  tree.Folder("a");
  tree.File("a/f");
  tree.Folder("a/locked");
  tree.File("a/locked/inside");
  tree.Folder("skipped");
  tree.File("skipped/inside");
  tree.File("x.o");
  tree.File("kept");
  ASSERT_EQ(::chmod(tree.Path("a/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(tree.Path("skipped").c_str(), 0), 0);
  const std::string asUser =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  const std::string root = "'" + tree.Root() + "'";
  const std::string scoped = "--max-depth=2 --exclude='skip*' --exclude='*.o' ";

  const TRun run = RunList(scratch_, scoped + "--summary " + root, asUser);
  const TRun json = RunList(scratch_, "--format=json " + scoped + root, asUser);
  const TRun unscoped = RunList(scratch_, root, asUser);
  ::chmod(tree.Path("a/locked").c_str(), 0755);
  ::chmod(tree.Path("skipped").c_str(), 0755);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "kestrova-list: 2 folders, 2 files\n");
  TWalkScope scope;
  scope.LimitDepth(2);
  scope.Exclude("skip*");
  scope.Exclude("*.o");
  TRecordingSink walk;
  TStatusRecorder status;
  TPosixDirSource source;
  TWalkCounts counts;
  RunOutputCommand(tree.Root(), walk, status, source, scope, counts);
  std::string expected;
  for (const TRecordedLine& line : walk.Lines()) expected += line.text + "\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(Outline(walk.Lines()),
            (std::vector<std::string>{"$end", "a/", "a/$end", "a/f", "a/locked/", "kept"}));
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("{\"type\":\"folder\",\"name\":\"locked\",\"status\":\"cutOff\"}"),
            std::string::npos)
      << json.out;
  // Without the scope, the two locked folders are named.
  EXPECT_EQ(unscoped.status, 1);
  EXPECT_NE(unscoped.err.find("skipped"), std::string::npos);
}

using CliFuseTest = TWithFuse<::testing::Test>;

// A folder whose reading never ends is written as its entries come, in every format, in memory
// that stays bounded under a limit on address space: `| head` ends it once it has what it wants.
class CliEndlessTest : public TWithFuse<::testing::TestWithParam<const char*>> {};

TEST_P(CliEndlessTest, FolderThatNeverEndsIsWrittenAsItComes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  TTempTree tree;
  tree.Folder("endless");
  tree.File("endless/real");
  tree.File("file");
  const TTestFs fs(tree.Root(), TTestFsOptions().Endless("endless"));
  constexpr std::size_t kWanted = 20'000'000;

  const TRun run =
      RunList(scratch_, std::string("--format=") + GetParam() + " '" + fs.MountPoint() + "'",
              "ulimit -v 400000 &&", " | head -c " + std::to_string(kWanted));

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.size(), kWanted);
  EXPECT_NE(run.out.find("endless-1000"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, CliEndlessTest, ::testing::Values("text", "html", "rtf"));

// Out of memory, kestrova-list says so and ends with status 1, the lines written so far flushed,
// the folder's own line the last of them: here no allocation of more than about 200 kB can be
// had, and reading a folder of more than 128 kB of entries needs one.
TEST_F(CliTest, OutOfMemoryIsToldWithTheLinesSoFar) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers have an allocator of their own";
#endif
  TTempTree tree;
  tree.Folder("big");
  for (int i = 0; i < 6000; ++i) tree.File("big/file-with-a-long-name-" + std::to_string(i));
  tree.File("file");

  const TRun run =
      RunList(scratch_, "'" + tree.Root() + "'",
              "LD_PRELOAD='" FAILING_ALLOCATOR "' KESTROVA_TEST_ALLOCATE_AT_MOST=200000");

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kestrova-list: out of memory: the listing stops here, after the last line "
            "written\n");
  EXPECT_TRUE(run.out.starts_with(tree.Root() + "\n")) << run.out.substr(0, 200);
  EXPECT_TRUE(run.out.ends_with("[big]\n")) << run.out.substr(0, 200);
}

// On a share slow enough for the read-ahead to start, under a limit on address space that leaves
// no room for a thread's stack: no worker can be had, and the walk lists everything itself.
TEST_F(CliFuseTest, ThreadsThatCannotStartMeanNoReadAheadNotAFailedListing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  TTempTree tree;
  for (int i = 0; i < 20; ++i) {
    tree.Folder("f" + std::to_string(i));
    tree.File("f" + std::to_string(i) + "/file");
  }
  LetTheTreeAge();
  const TTestFs fs(tree.Root(), TTestFsOptions().Delay(std::chrono::milliseconds(1)));
  const TRun free = RunList(scratch_, "'" + fs.MountPoint() + "'");
  ASSERT_EQ(free.status, 0);

  const TRun limited =
      RunList(scratch_, "'" + fs.MountPoint() + "'", "ulimit -s 8192 && ulimit -v 12000 &&");

  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.err, "");
  EXPECT_EQ(limited.out, free.out);
}

// The folders of `path` in the order the file system yields them.
std::vector<std::string> FoldersInOrder(const std::string& path) {
  std::vector<std::string> folders;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_type == DT_DIR && entry->d_name[0] != '.') folders.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  return folders;
}

// Whether the process's first thread, the one that runs main, has ended, waiting up to `wait`.
bool MainThreadEnded(pid_t pid, std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t name = text.rfind(')');
    if (!stat || name == std::string::npos || text.size() < name + 3) return true;
    if (text[name + 2] == 'Z' || text[name + 2] == 'X') return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Starts kestrova-list on `path` with its standard output into a pipe whose reading end it gives.
// The leak check at exit is off: it stops every thread with ptrace, which one stuck in the kernel
// never lets it do, and the main thread would wait for it there.
pid_t SpawnList(const std::string& path, TUniqueFd& reader) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return 0;
  }
  reader = TUniqueFd(ends[0]);
  const TUniqueFd writer(ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writer.Get(), STDOUT_FILENO);
  std::string program = KESTROVA_LIST, color = "--color=never", where = path;
  char* argv[] = {program.data(), color.data(), where.data(), nullptr};
  std::vector<char*> environment;
  std::string sanitizer = "ASAN_OPTIONS=";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with(sanitizer)) {
      sanitizer = std::string(*variable) + ":";
    } else {
      environment.push_back(*variable);
    }
  }
  sanitizer += "detect_leaks=0";
  environment.push_back(sanitizer.data());
  environment.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environment.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Reads from `fd` until `enough` holds of what came or `wait` has gone by.
template <typename TEnough>
std::string ReadUntil(int fd, TEnough enough, std::chrono::milliseconds wait) {
  std::string read;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!enough(read)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    read.append(buffer, static_cast<std::size_t>(n));
  }
  return read;
}

// A closed pipe ends kestrova-list while a worker reading ahead is stuck in the kernel on a folder
// that never answers: its main thread ends rather than wait for the worker. The process itself
// ends once the kernel lets the worker go, when the share goes. The walk lists a long run of small
// folders, long enough for any reading ahead to have started, then a folder of thousands of files,
// writing the output far past the pipe's closing; the folder after it never answers, and has been
// read ahead, but the walk never gets there.
TEST_F(CliFuseTest, ClosedPipeEndsItWhileAWorkerIsStuckInTheKernel) {
  TTempTree tree;
  for (int i = 0; i < 160; ++i) tree.Folder("f" + std::to_string(i));
  const std::vector<std::string> order = FoldersInOrder(tree.Root());
  ASSERT_EQ(order.size(), 160u);
  const std::string big = order[150], hung = order[151];
  for (int i = 0; i < 3000; ++i) tree.File(big + "/file-with-a-long-name-" + std::to_string(i));
  LetTheTreeAge();
  struct TReaped {
    pid_t pid = 0;
    ~TReaped() {
      if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
  } child;  // made before the share, so that it is reaped after the share has let it go
  const TTestFs fs(tree.Root(), TTestFsOptions().Delay(std::chrono::milliseconds(1)).Hang(hung));
  TUniqueFd reader;
  ASSERT_NO_FATAL_FAILURE(child.pid = SpawnList(fs.MountPoint(), reader));

  // As `head -c 100` does: the first bytes, then away.
  const std::string read = ReadUntil(
      reader.Get(), [](const std::string& got) { return got.size() >= 100; }, 30s);
  ASSERT_GE(read.size(), 100u) << "no output within 30 s";
  reader.Reset();

  EXPECT_TRUE(read.starts_with(fs.MountPoint() + "\n"));
  EXPECT_TRUE(MainThreadEnded(child.pid, std::chrono::seconds(30)))
      << "kestrova-list waits for its stuck worker";
}

// Into a pipe, the lines before a folder that does not answer come out once the walk has waited a
// while for it, though they are far from filling a block: whoever reads sees how far it got. Once
// the folder answers, the listing goes on to its end.
TEST_F(CliFuseTest, LinesBeforeAFolderThatDoesNotAnswerComeOut) {
  TTempTree tree;
  for (const char* name : {"a", "b", "c", "d", "e"}) tree.File(name);
  tree.Folder("hung");
  tree.File("hung/inside");
  tree.Folder("later");
  LetTheTreeAge();
  TRecordingSink walk;
  TStatusRecorder status;
  TPosixDirSource source;
  RunOutputCommand(tree.Root(), walk, status, source);
  std::string before, whole;
  for (const TRecordedLine& line : walk.Lines()) {
    const std::string text = (&line == &walk.Lines().front() ? "MOUNT" : line.text) + "\n";
    whole += text;
    if (before.empty() || !before.ends_with("[hung]\n")) before += text;
  }
  struct TReaped {
    pid_t pid = 0;
    ~TReaped() {
      if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
  } child;
  const TTestFs fs(tree.Root(), TTestFsOptions().Hang("hung"));
  const auto asRead = [&](std::string text) {
    return text.replace(0, fs.MountPoint().size(), "MOUNT");
  };
  TUniqueFd reader;
  ASSERT_NO_FATAL_FAILURE(child.pid = SpawnList(fs.MountPoint(), reader));

  const std::string first = ReadUntil(
      reader.Get(), [](const std::string& got) { return got.ends_with("[hung]\n"); }, 10s);

  EXPECT_EQ(asRead(first), before);
  fs.Release();
  const std::string rest = ReadUntil(
      reader.Get(), [](const std::string&) { return false; }, 30s);
  EXPECT_EQ(asRead(first + rest), whole);
  int exit = -1;
  ASSERT_EQ(::waitpid(std::exchange(child.pid, 0), &exit, 0) > 0, true);
  EXPECT_EQ(WEXITSTATUS(exit), 0);
}

}  // namespace
}  // namespace kestrova::testing
