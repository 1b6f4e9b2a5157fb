// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "outcomes.h"
#include "outputRun.h"

class TOutputPane;
class TStatusBar;

// The Output command's run, from start to outcome: the listing runs on a thread of its own
// (TOutputRun), and its lines come into the pane a turn at a time, so that the window answers
// input between turns, with the progress in the status bar a few times a second. A stop takes
// effect at once, whatever the run's thread is waiting for: it is never waited for.
//
// The run ends with an outcome that it decides itself: done (with the folders it could not read
// counted), stopped, or failed (a full pane, no descriptor left, no memory left); the lines so
// far stay in the pane whatever the end.
class TOutputCommand final : public QObject {
  Q_OBJECT

 public:
  // While a listing runs, its lines are taken this often, and for at most this long at a time;
  // the progress is shown every kProgressEvery.
  static constexpr int kTakeEvery = 10;  // milliseconds
  static constexpr std::chrono::milliseconds kTakeFor{12};
  static constexpr qint64 kProgressEvery = 250;  // milliseconds

  // A child of `owner`, named "OutputCommand".
  TOutputCommand(QObject& owner, TOutputPane& pane, TStatusBar& status);
  ~TOutputCommand() override;

  // The first two steps of the command show at once (the status "正在输出...", the cleared pane);
  // the rest comes from the run's thread.
  void Start(const std::string& path);
  // Stops the listing under way, keeping its lines; nothing when none runs.
  void Stop();
  bool Running() const { return run_ != nullptr; }
  // The folder the pane's listing is of, as the command was given it.
  const std::string& ListedPath() const { return listedPath_; }
  // What the directory search said of the folders of that listing it could not read whole, each
  // after its number of lines, once the run has ended.
  const std::vector<kestrova::TFolderNote>& ListedNotes() const { return listedNotes_; }

 Q_SIGNALS:
  // A listing started or ended; Ended comes after the end's RunningChanged.
  void RunningChanged();
  void Ended(const TRunOutcome& outcome);

 private:
  void TakeLines();
  void TakeSomeLines();
  void End(TRunOutcome::TEnd end, std::string error = {});

  TOutputPane& pane_;
  TStatusBar& status_;
  std::unique_ptr<kestrova::TOutputRun> run_;
  std::string listedPath_;
  std::vector<kestrova::TFolderNote> listedNotes_;
  QTimer takeTimer_;
  QElapsedTimer sinceProgress_;
};
