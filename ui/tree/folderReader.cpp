// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "folderReader.h"

#include <cstdlib>

namespace kestrova::tree {
namespace {

// The C library keeps the many small blocks that a reading frees (the sort keys of a big folder,
// say) unmerged in its thread's arena until a large block is next asked for there. The next thread
// to take the arena over would merge them all first, for tens of milliseconds, and the window may
// be waiting for that thread (Qt's painting hands work to threads of its own). A large block asked
// for here has them merged on the reading's own time.
void MergeFreedBlocks() {
  void* volatile block = std::malloc(64 * 1024);
  std::free(block);
}

}  // namespace

TFolderReader::TFolderReader(std::function<void()> ready)
    : TDetachedJobs(std::move(ready), kStopWait) {}

TFolderReader::TTicket TFolderReader::Start(TJob job) {
  return TDetachedJobs::Start([job = std::move(job)](std::stop_token stop) {
    TFolderRows rows = job(std::move(stop));
    MergeFreedBlocks();
    return rows;
  });
}

}  // namespace kestrova::tree
