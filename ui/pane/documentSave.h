// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documentSinks.h"
#include "lineStore.h"
#include "replacingFile.h"

// The pane's lines saved as a document (documentSinks.h) to a file: streamed from a snapshot, so
// that a pane of sixteen million lines saves in a few buffers' worth of memory, and through a
// file of its own beside the target (TReplacingFile), so that a failure or a stop part-way leaves
// whatever the target held untouched and nothing half-written behind. No Qt: it runs on a thread
// of its own that the window never waits for, and its tests run under ThreadSanitizer.

struct TSaveRequest {
  std::string path;  // bytes, as the file system takes them
  kestrova::TDocumentFormat format = kestrova::TDocumentFormat::kText;
  std::string title;  // the listed folder, as shown
  // What the run's directory search said of the folders it could not read whole, which JSON
  // tells.
  std::vector<kestrova::TFolderNote> folderNotes = {};
};

// How a save ended, as the save itself knows it.
struct TSaveResult {
  enum class TEnd {
    kSaved,     // the target holds the document
    kStopped,   // stopped in time: the target is untouched
    kFailed,    // the system refused, `error` says why
    kNotAFile,  // the target is no regular file, `fileType` says what it is
  };
  TEnd end = TEnd::kFailed;
  int error = 0;          // the system's error number, when it failed
  unsigned fileType = 0;  // S_IFDIR, S_IFIFO, S_IFCHR, S_IFBLK or S_IFSOCK, when not a file
};

// What a save and whoever started it share: how far it has come, and its stop. A stop either comes
// in time, and the save ends stopped with the target untouched, or comes once the save has begun
// to put its file in the target's place, and the save ends as it ends: never the one and the other.
class TSaveControl {
 public:
  enum class TStep : std::uint8_t {
    kOpening,    // the target looked at, the file beside it made
    kWriting,    // the lines written; Written() counts them
    kSyncing,    // the file onto the disk
    kReplacing,  // the file put in the target's place: too late to stop
  };

  virtual ~TSaveControl() = default;

  // From any thread. True when the save stops with the target untouched (also when it had ended
  // without touching it); false once it has begun to replace the target.
  bool Stop();
  TStep Step() const { return step_.load(std::memory_order_relaxed); }
  std::size_t Written() const { return written_.load(std::memory_order_relaxed); }

  // The save's side.
  bool Stopped() const { return state_.load(std::memory_order_acquire) == kStopped; }
  // Claims the target for replacing; false when a stop came first.
  bool ClaimTarget();
  void Reached(TStep step);
  void SetWritten(std::size_t lines) { written_.store(lines, std::memory_order_relaxed); }

 protected:
  // Each step as the save reaches it, on the save's thread.
  virtual void OnStep(TStep) {}

 private:
  enum TState : int { kRunning, kStopped, kClaimed };
  std::atomic<int> state_ = kRunning;
  std::atomic<TStep> step_ = TStep::kOpening;
  std::atomic<std::size_t> written_ = 0;
};

// Writes every line of `lines` to `request.path` through a TReplacingFile, counting the lines
// written in `control` as it goes; a stop ends it within a few thousand lines.
TSaveResult SaveLines(const TLineView& lines, const TSaveRequest& request, TSaveControl& control);

// The same steps for a file that a writer of its own fills by name (a PDF printer): PrepareFile
// looks at the target and makes the file beside it, or says why it cannot; ReplaceTarget puts it
// in the target's place once the writer is done, `check` first saying (as an error number) whether
// the writer left it whole.
struct TPreparedFile {
  std::shared_ptr<kestrova::TReplacingFile> file;  // none when it could not be made
  TSaveResult failure;
};
TPreparedFile PrepareFile(const std::string& path);
TSaveResult ReplaceTarget(kestrova::TReplacingFile& file, TSaveControl& control,
                          const std::function<int(const std::string& written)>& check);

// Every colour the lines of `lines` may be drawn in, for a document that declares them first: the
// listing's own three, then any other.
std::vector<kestrova::TColor> ColorsOf(const TLineView& lines);
