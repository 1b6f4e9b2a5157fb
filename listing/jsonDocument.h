// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "byteOutput.h"
#include "documentSinks.h"
#include "folderNotes.h"
#include "walkScope.h"

namespace kestrova {

// The listing as one JSON document for other programs to read: the tree in the walk's order, each
// folder with its entries, names as UTF-8 strings, counts per folder, and what became of every
// folder that was not listed whole. It is made from the listing's lines as the walk writes them
// (so that the window, replaying its pane, writes the very file kestrova-list does), and streamed:
// it holds nothing but one small record for each folder of the branch being listed.
//
//   {"format":"kestrova-list","version":1,"root":{"type":"folder","name":"/home/me/project",
//   "entries":[
//   {"type":"file","name":"a.txt"},
//   {"type":"folder","name":"docs","entries":[
//   {"type":"file","name":"readme.txt"}
//   ],"folders":0,"files":1,"status":"whole"}
//   ],"folders":1,"files":1,"status":"whole"},"complete":true}
//
// The root's name is the path as given. A folder that was entered has "entries", "folders" and
// "files" (how many of each its entries are); every folder has "status":
//   "whole"          listed to its end;
//   "readInPart"     listed as far as it could be read, "error" saying why;
//   "notOpened"      not read at all (refused, gone), "error" saying why where it is known;
//   "cutOff"         not entered, being at the depth the listing was limited to ("maxDepth");
//   "alreadyListed"  not entered: a link to a folder listed elsewhere, or to one above it;
//   "unfinished"     the listing ended before this folder did (stopped, or the window's pane full).
// An error is the system's name for it ("EACCES", "EIO"). "complete" is false when the listing
// ended early.
//
// A name is the string of its characters, exact wherever the name is UTF-8; the characters the
// listing shows escaped are \u escapes there, so the document shows none of them raw. A name that
// is not UTF-8 has U+FFFD in "name" for each byte that is not, and "escaped": the name as the
// listing shows it, every such byte as \xHH (hex) and a backslash of its own as \\, from which its
// bytes are read back exactly.
class TJsonDocument final : public TDocumentSink {
 public:
  struct TOptions {
    // The depth the walk was limited to (TWalkScope::MaxDepth): a folder listed at it stands with
    // nothing beneath it, cut off.
    std::size_t maxDepth = TWalkScope::kUnlimited;
    // What the directory search said, each after its number of lines: for a listing replayed from
    // lines kept, in the order it was said.
    std::vector<TFolderNote> notes = {};
  };

  explicit TJsonDocument(TByteOutput& out) : TJsonDocument(out, TOptions()) {}
  TJsonDocument(TByteOutput& out, TOptions options);
  // A line as the walk writes it: the heading first, then entry and closing lines. A line of any
  // other form ends what the document takes: it is then not complete.
  void AddLine(std::string_view text) override;
  // What the directory search says as the walk goes, about the lines written so far.
  void Note(TFolderNote::TKind kind, int error);
  void Finish() override;

 private:
  struct TOpenFolder {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    int partError = 0;  // read in part, why
    bool empty = true;
  };

  void Take(const TFolderNote& note);
  void TakeNotesSoFar();
  void Start(std::string_view heading);
  bool Entry(std::string_view rest);
  void Resolve(bool entered, std::string_view otherwise);
  void Close(std::string_view status, int error);
  void PutName(std::string_view shown);
  void PutStatus(std::string_view status, int error);
  void PutCount(std::uint64_t number);

  TByteOutput& out_;
  const std::size_t maxDepth_;
  const std::vector<TFolderNote> notes_;
  std::size_t nextNote_ = 0;
  std::uint64_t lines_ = 0;
  // The folders whose entries are being listed, the chosen one first: the entries of the last are
  // at this many rules of indent, less one.
  std::vector<TOpenFolder> open_;
  // The folder whose line came last, not known yet to be entered or not, and what was said of it.
  bool pending_ = false;
  std::optional<int> pendingNotOpened_;
  std::optional<int> pendingReadInPart_;
  bool ended_ = false;   // the chosen folder's listing has ended
  bool broken_ = false;  // a line of no form the walk writes came: nothing more is taken
};

}  // namespace kestrova
