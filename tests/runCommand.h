// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tempTree.h"

namespace kestrova::testing {

// What a program run as a user runs it gave back.
struct TRun {
  int status;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `program ARGS` through the shell, with `env` before it and `pipe` after it; its output goes
// through files in `scratch`.
inline TRun RunCommand(const TTempTree& scratch, const std::string& program,
                       const std::string& args, const std::string& env = "",
                       const std::string& pipe = "") {
  const std::string out = scratch.Path("out"), err = scratch.Path("err");
  const std::string command = "set -o pipefail; " + env + " '" + program + "' " + args + " 2>'" +
                              err + "'" + pipe + " >'" + out + "'";
  const int status = std::system(("bash -c \"" + command + "\"").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
}

}  // namespace kestrova::testing
