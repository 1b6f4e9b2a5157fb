// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "commandLine.h"

#include <cerrno>
#include <system_error>

#include "displayText.h"

namespace kestrova {
namespace {

int Fail(std::string_view program, std::string_view message, std::ostream& err) {
  err << program << ": " << message << "\n"
      << "Try '" << program << " --help' for more information.\n";
  return kBadCommandLine;
}

// Help and version are output like any other: a write that fails is said and ends with status 1.
// A closed pipe is a reader that has had enough, not a failure.
int Show(std::string_view program, std::string_view text, std::ostream& out, std::ostream& err) {
  errno = 0;
  out << text << std::flush;
  const int error = errno;
  if (out || error == EPIPE) return 0;
  err << program << ": write error";
  if (error != 0) err << ": " << std::generic_category().message(error);
  err << "\n";
  return 1;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv, const TCommandLineForm& form,
                              std::ostream& out, std::ostream& err) {
  TCommandLine line;
  const auto fail = [&](std::string_view message) {
    line.exitStatus = Fail(form.program, message, err);
    return line;
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      line.exitStatus = Show(form.program, form.usage, out, err);
      return line;
    } else if (!optionsEnded && arg == "--version") {
      line.exitStatus = Show(form.program, VersionText(form.program), out, err);
      return line;
    } else if (!optionsEnded && arg.size() > 1 && arg.starts_with('-')) {
      const std::optional<std::string> wrong = form.ownOption ? form.ownOption(arg) : std::nullopt;
      if (!wrong) return fail("unknown option '" + DisplayText(arg) + "'");
      if (!wrong->empty()) return fail(*wrong);
    } else if (line.path) {
      return fail(form.onePath);
    } else {
      line.path = std::string(arg);
    }
  }
  return line;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " (Kestrova) " KESTROVA_VERSION
                                "\n"
                                "Copyright (C) 2026 The Kestrova developers\n"
                                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                "This is free software: you are free to change and redistribute "
                                "it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace kestrova
