// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <chrono>
#include <functional>

#include "detachedJobs.h"
#include "folderRow.h"

namespace kestrova::tree {

// Reads folders on threads of their own, so that the tree never waits for a file system. Its end
// waits a short while (kStopWait) for readings that heed the request to stop; one stuck in the
// kernel is left behind.
class TFolderReader final : public TDetachedJobs<TFolderRows> {
 public:
  static constexpr std::chrono::milliseconds kStopWait{500};

  explicit TFolderReader(std::function<void()> ready);

  // Starts `job` on a thread of its own. Throws std::system_error when no thread can be had.
  TTicket Start(TJob job);
};

}  // namespace kestrova::tree
