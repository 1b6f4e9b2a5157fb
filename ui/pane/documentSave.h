// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <atomic>
#include <cstddef>
#include <stop_token>
#include <string>

#include "documentSinks.h"
#include "lineStore.h"

// The pane's lines saved as a document (documentSinks.h) to a file: streamed from a snapshot, so
// that a pane of sixteen million lines saves in a few buffers' worth of memory, and through a
// file of its own beside the target (TReplacingFile), so that a failure or a stop part-way leaves
// whatever the target held untouched and nothing half-written behind. No Qt: it runs on a thread
// of its own that the window never waits for, and its tests run under ThreadSanitizer.

struct TSaveRequest {
  std::string path;  // bytes, as the file system takes them
  kestrova::TDocumentFormat format = kestrova::TDocumentFormat::kText;
  std::string title;  // the listed folder, as shown
};

struct TSaveResult {
  enum class TEnd { kSaved, kStopped, kFailed };
  TEnd end = TEnd::kFailed;
  int error = 0;  // the system's error number, when it failed
};

// Writes every line of `lines` to `request.path`, counting the lines written in `written` as it
// goes; a stop requested ends it within a few thousand lines, the target untouched.
TSaveResult SaveLines(const TLineView& lines, const TSaveRequest& request, std::stop_token stop,
                      std::atomic<std::size_t>& written);

// Every colour the lines of `lines` may be drawn in, for a document that declares them first: the
// listing's own three, then any other.
std::vector<kestrova::TColor> ColorsOf(const TLineView& lines);
