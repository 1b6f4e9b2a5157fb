// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dirSource.h"
#include "folderNotes.h"
#include "lineHandOff.h"

namespace kestrova {

// The Output command on a thread of its own, so that whoever started it (the window) never waits
// for a file system: it replays the lines as they come, and may stop the run at any moment.
//
// The run's thread shares nothing with its starter but a small state that both own; it touches
// nothing else. A stopped run writes nothing more and its thread ends at its next line, closing
// every folder; a thread stuck in the kernel (a mount that stopped answering) is simply left to
// end whenever the kernel lets it go, or with the process.
class TOutputRun {
 public:
  // Makes the directory search the run walks with, on the run's thread.
  using TMakeSource = std::function<std::unique_ptr<TDirSource>()>;

  // Starts the Output command on `path`; by default with the POSIX directory search. Throws
  // std::system_error when no thread can be had.
  explicit TOutputRun(std::string path, TMakeSource makeSource = {});
  // Stops the run; never waits for its thread.
  ~TOutputRun();
  TOutputRun(const TOutputRun&) = delete;
  TOutputRun& operator=(const TOutputRun&) = delete;

  // What the run has written since the last call, into the starter's own sink and status
  // receiver, for at most about `budget`. See TLineHandOff::Replay.
  TLineHandOff::TReplayed Replay(TOutputSink& sink, TStatusReceiver& status,
                                 std::chrono::steady_clock::duration budget);
  void Stop();

  // Folders the walk has entered so far, the chosen one included, and files it has listed.
  std::uint64_t FoldersEntered() const;
  std::uint64_t FilesListed() const;
  // What the default directory search said of the folders it could not read whole, and of the
  // chosen folder if it could not be listed, each after its number of lines (for a JSON document
  // of the lines). Final once Replay says `finished`.
  std::vector<TFolderNote> FolderNotes() const;
  // Folders the default directory search opened but could read only in part (an I/O error after
  // some entries, say): each is listed as far as it was read. Final once Replay says `finished`.
  std::uint64_t FoldersReadInPart() const;
  // Folders below the chosen one that the default directory search could not read at all (refused,
  // gone): each stands with nothing beneath it. Final once Replay says `finished`.
  std::uint64_t FoldersNotOpened() const;
  // Why the chosen folder itself could not be listed (an errno value), 0 when it was. Final once
  // Replay says `finished`.
  int ChosenFolderError() const;
  // What ended the run, when Replay says it finished with an error, was running out of memory.
  bool OutOfMemory() const;
  // The run's thread has let go of everything: every folder closed, every worker ended.
  bool Ended() const;

 private:
  struct TShared;
  std::shared_ptr<TShared> shared_;
};

}  // namespace kestrova
