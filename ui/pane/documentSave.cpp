// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "documentSave.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "byteOutput.h"

namespace {

// Lines between two looks at the stop and two updates of the count: a few milliseconds' work.
constexpr std::size_t kLinesPerStep = 4096;

// Runs a step of a save, turning what the system refused into the save's end.
template <typename TStepBody>
TSaveResult Refusals(TStepBody&& body) {
  try {
    return body();
  } catch (const kestrova::ENotARegularFile& refused) {
    return {TSaveResult::TEnd::kNotAFile, 0, refused.Type()};
  } catch (const std::system_error& error) {
    return {TSaveResult::TEnd::kFailed, error.code().value()};
  } catch (const std::bad_alloc&) {
    return {TSaveResult::TEnd::kFailed, ENOMEM};
  }
}

}  // namespace

bool TSaveControl::Stop() {
  int running = kRunning;
  return state_.compare_exchange_strong(running, kStopped, std::memory_order_acq_rel) ||
         running == kStopped;
}

bool TSaveControl::ClaimTarget() {
  int running = kRunning;
  return state_.compare_exchange_strong(running, kClaimed, std::memory_order_acq_rel);
}

void TSaveControl::Reached(TStep step) {
  step_.store(step, std::memory_order_relaxed);
  OnStep(step);
}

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

TSaveResult ReplaceTarget(kestrova::TReplacingFile& file, TSaveControl& control,
                          const std::function<int(const std::string& written)>& check) {
  return Refusals([&]() -> TSaveResult {
    if (check) {
      if (const int error = check(file.WrittenPath()); error != 0) {
        return {TSaveResult::TEnd::kFailed, error};
      }
    }
    control.Reached(TSaveControl::TStep::kSyncing);
    // The one moment a stop is weighed against the target: before it, the target is untouched;
    // after it, the save goes on to its end.
    const bool replaced = file.Commit([&control] {
      if (!control.ClaimTarget()) return false;
      control.Reached(TSaveControl::TStep::kReplacing);
      return true;
    });
    return {replaced ? TSaveResult::TEnd::kSaved : TSaveResult::TEnd::kStopped};
  });
}

TPreparedFile PrepareFile(const std::string& path) {
  TPreparedFile prepared;
  prepared.failure = Refusals([&]() -> TSaveResult {
    prepared.file = std::make_shared<kestrova::TReplacingFile>(path);
    return {TSaveResult::TEnd::kSaved};
  });
  return prepared;
}

TSaveResult SaveLines(const TLineView& lines, const TSaveRequest& request, TSaveControl& control) {
  return Refusals([&]() -> TSaveResult {
    control.Reached(TSaveControl::TStep::kOpening);
    if (control.Stopped()) return {TSaveResult::TEnd::kStopped};
    kestrova::TReplacingFile file(request.path);
    kestrova::TFdOutput out(file.Fd());
    const auto document = kestrova::MakeDocumentSink(
        request.format, out, {request.title, ColorsOf(lines), request.folderNotes});
    control.Reached(TSaveControl::TStep::kWriting);
    // Attributes are set only where they change, as the walk sets them.
    const TLineView::TAttributes* current = nullptr;
    for (std::size_t first = 0; first < lines.Count(); first += kLinesPerStep) {
      if (control.Stopped()) return {TSaveResult::TEnd::kStopped};
      lines.ForEachText(first, first + kLinesPerStep, [&](std::size_t line, std::string_view text) {
        const TLineView::TAttributes& attributes = lines.Attributes(line);
        if (current != &attributes) {
          document->SetColor(attributes.color);
          document->SetBold(attributes.bold);
          current = &attributes;
        }
        document->AddLine(text);
      });
      control.SetWritten(std::min(first + kLinesPerStep, lines.Count()));
    }
    document->Finish();
    out.Flush();
    return ReplaceTarget(file, control, {});
  });
}
