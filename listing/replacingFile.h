// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <string>

#include "uniqueFd.h"

namespace kestrova {

// A file that is written whole or not at all. It is written under a name of its own in the same
// folder and renamed over `path` only once every byte is on the disk, so that a failure part-way
// (a full disk, a folder that went) leaves whatever `path` held untouched, and no half-written
// file anywhere. An existing file keeps its permissions; a link to one is followed, so that the
// file it leads to is the one replaced.
//
// Every failure throws std::system_error with the system's error number.
class TReplacingFile {
 public:
  explicit TReplacingFile(std::string path);
  // Unless committed, the file written so far is removed.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  int Fd() const { return fd_.Get(); }
  // Puts the file written in place of `path`.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  TUniqueFd fd_;
  bool committed_ = false;
};

}  // namespace kestrova
