// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "documentSave.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "byteOutput.h"
#include "replacingFile.h"

namespace {

// Lines between two looks at the stop and two updates of the count: a few milliseconds' work.
constexpr std::size_t kLinesPerStep = 4096;

}  // namespace

// The listing's own colours first, in the order kestrova-list declares them, so that the window
// saves the very file kestrova-list writes for the same folder.
std::vector<kestrova::TColor> ColorsOf(const TLineView& lines) {
  std::vector<kestrova::TColor> colors = kestrova::TDocumentInfo().colors;
  for (const TLineView::TAttributes& attributes : lines.AttributeSets()) {
    if (std::find(colors.begin(), colors.end(), attributes.color) == colors.end()) {
      colors.push_back(attributes.color);
    }
  }
  return colors;
}

TSaveResult SaveLines(const TLineView& lines, const TSaveRequest& request, std::stop_token stop,
                      std::atomic<std::size_t>& written) {
  try {
    kestrova::TReplacingFile file(request.path);
    kestrova::TFdOutput out(file.Fd());
    const auto document =
        kestrova::MakeDocumentSink(request.format, out, {request.title, ColorsOf(lines)});
    // Attributes are set only where they change, as the walk sets them.
    const TLineView::TAttributes* current = nullptr;
    for (std::size_t first = 0; first < lines.Count(); first += kLinesPerStep) {
      if (stop.stop_requested()) return {TSaveResult::TEnd::kStopped};
      lines.ForEachText(first, first + kLinesPerStep, [&](std::size_t line, std::string_view text) {
        const TLineView::TAttributes& attributes = lines.Attributes(line);
        if (current != &attributes) {
          document->SetColor(attributes.color);
          document->SetBold(attributes.bold);
          current = &attributes;
        }
        document->AddLine(text);
      });
      written.store(std::min(first + kLinesPerStep, lines.Count()), std::memory_order_relaxed);
    }
    document->Finish();
    out.Flush();
    if (stop.stop_requested()) return {TSaveResult::TEnd::kStopped};
    file.Commit();
    return {TSaveResult::TEnd::kSaved};
  } catch (const std::system_error& error) {
    return {TSaveResult::TEnd::kFailed, error.code().value()};
  } catch (const std::bad_alloc&) {
    return {TSaveResult::TEnd::kFailed, ENOMEM};
  }
}
