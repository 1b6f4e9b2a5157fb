// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrova {

// What the Kestrova commands share on their command lines: -h and --help, --version, "--" to end
// the options, at most one path, and the form of their messages.
struct TCommandLineForm {
  std::string_view program;  // as it names itself in messages: "kestrova-list"
  std::string_view usage;    // what --help writes
  std::string_view onePath;  // the mistake of giving a second path
  // A command's own option: nullopt when `arg` is none of its options; otherwise why the option
  // is wrong, or an empty text when it was taken.
  std::function<std::optional<std::string>(std::string_view arg)> ownOption;
};

struct TCommandLine {
  std::optional<std::string> path;  // as given
  // Set when the program is to end at once with this status; what it had to say is said.
  std::optional<int> exitStatus;
};

// The exit status of a command line that is wrong.
constexpr int kBadCommandLine = 2;

// Reads the command line; help and version go to `out`, mistakes to `err`.
TCommandLine ParseCommandLine(int argc, const char* const* argv, const TCommandLineForm& form,
                              std::ostream& out, std::ostream& err);

// "PROGRAM (Kestrova) VERSION", then the copyright and the licence, as GNU tools give them.
std::string VersionText(std::string_view program);

}  // namespace kestrova
