// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "outputCommand.h"

#include <new>

#include "errorDisplay.h"
#include "outcomeTexts.h"
#include "outputPane.h"
#include "statusBar.h"

namespace {

// The run's own status texts ("正在输出...", "输出完成！") are not shown as they come: the window
// says what the run's outcome is, once it has one.
class TNoStatus final : public kestrova::TStatusReceiver {
 public:
  void SetStatusText(std::string_view) override {}
};

}  // namespace

TOutputCommand::TOutputCommand(QObject& owner, TOutputPane& pane, TStatusBar& status)
    : QObject(&owner), pane_(pane), status_(status) {
  setObjectName(QStringLiteral("OutputCommand"));
  takeTimer_.setSingleShot(true);
  connect(&takeTimer_, &QTimer::timeout, this, &TOutputCommand::TakeLines);
}

TOutputCommand::~TOutputCommand() = default;

void TOutputCommand::Start(const std::string& path) {
  if (Running()) return;
  status_.SetStatusText(RunningText().toStdString());
  // The counts of the listing the pane held go with it.
  status_.SetDetails({});
  pane_.Clear();
  listedPath_ = path;
  listedNotes_.clear();
  run_ = std::make_unique<kestrova::TOutputRun>(listedPath_);
  sinceProgress_.start();
  takeTimer_.start(kTakeEvery);
  Q_EMIT RunningChanged();
}

void TOutputCommand::TakeLines() {
  RunHandler([this] { TakeSomeLines(); });
}

void TOutputCommand::TakeSomeLines() {
  if (!run_) return;
  kestrova::TLineHandOff::TReplayed taken;
  TNoStatus ignored;
  try {
    taken = run_->Replay(pane_, ignored, kTakeFor);
  } catch (const std::bad_alloc&) {
    return End(TRunOutcome::TEnd::kOutOfMemory);
  } catch (const std::exception& error) {
    // The pane is full: the run ends where it stands.
    return End(TRunOutcome::TEnd::kFailed, error.what());
  }
  if (taken.finished) {
    if (!taken.error) return End(TRunOutcome::TEnd::kDone);
    return End(run_->OutOfMemory() ? TRunOutcome::TEnd::kOutOfMemory : TRunOutcome::TEnd::kFailed,
               *taken.error);
  }
  if (sinceProgress_.elapsed() >= kProgressEvery) {
    sinceProgress_.restart();
    status_.SetStatusText(RunProgressText(pane_.LineCount(), run_->FoldersEntered()).toStdString());
  }
  takeTimer_.start(taken.more ? 0 : kTakeEvery);
}

void TOutputCommand::Stop() {
  if (Running()) End(TRunOutcome::TEnd::kStopped);
}

// Whatever the run's thread is doing, the window is done with it: it is never waited for.
void TOutputCommand::End(TRunOutcome::TEnd end, std::string error) {
  TRunOutcome outcome{.end = end,
                      .lines = pane_.LineCount(),
                      .folders = run_->FoldersEntered(),
                      .files = run_->FilesListed(),
                      .error = std::move(error)};
  listedNotes_ = run_->FolderNotes();
  if (end == TRunOutcome::TEnd::kDone) {
    outcome.foldersNotOpened = run_->FoldersNotOpened();
    outcome.foldersReadInPart = run_->FoldersReadInPart();
    outcome.chosenFolderError = run_->ChosenFolderError();
  }
  run_.reset();
  takeTimer_.stop();
  Q_EMIT RunningChanged();
  Q_EMIT Ended(outcome);
}
