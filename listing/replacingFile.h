// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "uniqueFd.h"

namespace kestrova {

// The target is there and is not a regular file (a folder, a FIFO, a device, a socket): it is
// never written over.
class ENotARegularFile : public std::runtime_error {
 public:
  explicit ENotARegularFile(unsigned type)
      : std::runtime_error("not a regular file"), type_(type) {}
  // Its type, as the S_IFMT bits of its mode: S_IFDIR, S_IFIFO, S_IFCHR, S_IFBLK, S_IFSOCK.
  unsigned Type() const { return type_; }

 private:
  unsigned type_;
};

// A file written whole or not at all, in place of `path` and only where the user may write it.
//
// A link is followed to the file it leads to, a dangling one too, so that the link stays and its
// file is the one written. What is there must be a regular file the user may write: anything else
// is refused before a byte is written. The document is written under a name of its own beside the
// target (or, where that folder takes no new file, in the folder for temporary files), and takes
// the target's place only once every byte is on the disk, so that a failure or a stop part-way
// (a full disk, a folder that went) leaves the target untouched and nothing half-written behind.
//
// It takes the target's place by a rename, given the target's owner and mode first. Where those
// cannot be given (another owner's file that the user may write), and where the target has other
// hard links, which a rename would split from it, it is copied into the target instead: the
// file stays the same file, with its owner, mode and links. The blocks are claimed before the
// copy, so that a full disk is found before the target changes.
//
// Every failure throws std::system_error with the system's error number, or ENotARegularFile.
class TReplacingFile {
 public:
  explicit TReplacingFile(std::string path);
  // Unless committed, the file written so far is removed.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Where to write: the descriptor, or the name for a writer that opens the file itself.
  int Fd() const { return fd_.Get(); }
  const std::string& WrittenPath() const { return temporary_; }
  // The file that will be replaced, links followed.
  const std::string& Target() const { return target_; }
  // Whether the target is written into rather than renamed over.
  bool InPlace() const { return inPlace_; }

  // Puts the file written in place of the target: first onto the disk, then, unless `mayReplace`
  // says no, renamed over the target or copied into it. False when `mayReplace` said no: nothing
  // was touched, and the file written goes with this object.
  bool Commit(const std::function<bool()>& mayReplace = {});

 private:
  bool MakeTemporary(const std::string& folder, const std::string& name, unsigned mode);
  void CopyIntoTarget();

  std::string target_;
  std::string temporary_;
  TUniqueFd fd_;
  TUniqueFd targetFd_;  // open for writing while the target is written in place
  bool inPlace_ = false;
  bool committed_ = false;
};

}  // namespace kestrova
