// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The command line that kestrova and kestrova-list share, as a user meets it: help, version,
// mistakes and their exit status, and the options that the help and the manual page name.
#include <gtest/gtest.h>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "runCommand.h"
#include "tempTree.h"

namespace kestrova::testing {
namespace {

struct TProgram {
  std::string name;
  std::string path;
  std::string manual;
  std::set<std::string> options;  // beside -h, --help, --version and --
};

void PrintTo(const TProgram& program, std::ostream* out) { *out << program.name; }

class CommandLineTest : public ::testing::TestWithParam<TProgram> {
 protected:
  TRun Run(const std::string& args, const std::string& env = "") {
    return RunCommand(scratch_, GetParam().path, args, env);
  }
  TTempTree scratch_;
};

// Neither program gets as far as its work, so the window's program needs no display for these.
TEST_P(CommandLineTest, HelpAndVersionWithoutADisplay) {
  const std::string& name = GetParam().name;
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
  const TRun help = Run("--help", noDisplay);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: " + name + " ")) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Run("-h").out, help.out);
  // As GNU tools give it: name and version, then copyright and licence.
  const TRun version = Run("--version", noDisplay);
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with(name + " (Kestrova) 1.0\n"
                                             "Copyright (C) 2026 The Kestrova developers\n"
                                             "License MIT: "))
      << version.out;
}

// A mistake is told on standard error with the way to help, and ends the program with status 2
// before anything else happens; Qt's own options are not the programs'.
TEST_P(CommandLineTest, MistakesAreRefused) {
  const std::string& name = GetParam().name;
  for (const char* args :
       {"--colour", "-x", "-platform xcb", "--help=yes", "a b", "-- --help --version",
        "--format=pdf", "--format", "--max-depth=0", "--max-depth=-1", "--max-depth=2x",
        "--max-depth", "--exclude=", "--exclude"}) {
    const TRun run = Run(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.out, "") << args;
    EXPECT_TRUE(run.err.starts_with(name + ": ")) << args << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry '" + name + " --help' for more information.\n"))
        << run.err;
  }
}

// With nowhere to write, help and version say so and end with status 1, as any output that fails.
TEST_P(CommandLineTest, HelpAndVersionThatCannotBeWrittenAreTold) {
  const std::string& name = GetParam().name;
  for (const char* option : {"--help", "--version"}) {
    const std::string err = scratch_.Path("err");
    const std::string command =
        "'" + GetParam().path + "' " + option + " >/dev/full 2>'" + err + "'";
    const int status = std::system(("bash -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
    EXPECT_EQ(ReadAll(err), name + ": write error: No space left on device\n") << option;
  }
}

// The options the manual page explains, from the roff source: the words of each item's tag in its
// OPTIONS section.
std::set<std::string> ManualOptions(const std::string& path) {
  std::ifstream manual(path);
  std::set<std::string> options;
  std::string line;
  bool inOptions = false, tag = false;
  const std::regex option(R"((?:\\-)+[a-z]*(?:\\-[a-z]+)*)");
  while (std::getline(manual, line)) {
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (inOptions && tag) {
      for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
        options.insert(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
      }
    }
    tag = inOptions && line == ".TP";
  }
  return options;
}

TEST_P(CommandLineTest, HelpAndManualPageNameTheSameOptions) {
  const TRun help = Run("--help");
  std::set<std::string> helpOptions;
  std::istringstream lines(help.out);
  const std::regex option(R"(^  (-[-a-z]*)(?:\[=[A-Z]+\])?(?:, (--[a-z-]+))?)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, option)) continue;
    for (std::size_t i = 1; i < match.size(); ++i) {
      if (match[i].matched) helpOptions.insert(match[i].str());
    }
  }
  std::set<std::string> expected = GetParam().options;
  expected.insert({"-h", "--help", "--version", "--"});
  EXPECT_EQ(helpOptions, expected);
  EXPECT_EQ(ManualOptions(GetParam().manual), helpOptions);
}

// The window's program with no display to open the window on, or one that does not answer, says
// so in a line of its own and ends with status 1, rather than being aborted by Qt.
TEST(KestrovaTest, WithoutADisplayItSaysSoAndEnds) {
  const TTempTree scratch;
  const TRun none =
      RunCommand(scratch, KESTROVA, "", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "kestrova: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
  // An X display that nothing serves.
  const TRun silent = RunCommand(scratch, KESTROVA, "",
                                 "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4095.0");
  EXPECT_EQ(silent.status, 1);
  EXPECT_TRUE(silent.err.ends_with(
      "kestrova: cannot open the window: no display could be reached (DISPLAY=:4095.0)\n"))
      << silent.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest,
                         ::testing::Values(TProgram{"kestrova-list",
                                                    KESTROVA_LIST,
                                                    KESTROVA_LIST_MANUAL,
                                                    {"--color", "--format", "--max-depth",
                                                     "--exclude", "--summary"}},
                                           TProgram{"kestrova", KESTROVA, KESTROVA_MANUAL, {}}),
                         [](const ::testing::TestParamInfo<TProgram>& info) {
                           return info.param.name == "kestrova" ? std::string("kestrova")
                                                                : std::string("kestrova_list");
                         });

}  // namespace
}  // namespace kestrova::testing
