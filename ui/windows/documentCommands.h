// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>

#include "detachedJobs.h"
#include "documentSave.h"

class QDialog;
class QWidget;
class TListingPrinter;
class TOutputPane;
class TStatusBar;

// "另存为..." and "打印...": the listing in the pane kept as a document or put on paper.
//
// A save is written from a snapshot of the pane's lines on a thread of its own, which the window
// never waits for, through a file beside the target that takes its name only once it is whole. A
// print is laid out and painted on the window's thread a slice of at most kSlice at a time: first
// its pages are counted, then painted. Either shows its progress in the status bar and stops on
// Stop (Esc); a failure reaches the error display with the system's reason in Chinese. Up to
// kPreviewLines lines a print starts with a preview: once the pages are counted, the preview shows
// them, painting those that come into sight, and its "打印" goes on to the print dialog and the
// painting. Above, a print starts with the print dialog, and asks before printing, saying how many
// pages it will make.
class TDocumentCommands final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kPreviewLines = 100'000;
  static constexpr std::chrono::milliseconds kSlice{10};

  // A child of `window`, named "Documents".
  TDocumentCommands(QWidget& window, TOutputPane& pane, TStatusBar& status);
  ~TDocumentCommands() override;

  // `folder`: the folder the pane's listing is of, as the Output command was given it.
  void Save(const std::string& folder);
  void Print(const std::string& folder);
  bool Busy() const { return saving_ || printing_ != nullptr; }
  // Stops the save or the print under way, whatever it is waiting for.
  void Stop();
  // A smaller limit for the preview than kPreviewLines, for trying a large print with few lines.
  void SetPreviewLimit(std::size_t lines) { previewLimit_ = lines; }

 Q_SIGNALS:
  // A save or print started or ended.
  void BusyChanged();

 private:
  void StartSave(TSaveRequest request);
  void TakeSaveResult();
  void ShowSaveProgress();
  // What comes once the pages are counted.
  enum class TThen { kPrint, kAsk, kPreview };
  void StartPrinting(const std::string& folder, TThen then);
  void PrintSlice();
  void ShowPreview();
  void EndPrinting(const QString& status);

  QWidget& window_;
  TOutputPane& pane_;
  TStatusBar& status_;

  kestrova::TDetachedJobs<TSaveResult> saves_;
  kestrova::TDetachedJobs<TSaveResult>::TTicket saveTicket_ = 0;
  bool saving_ = false;
  std::shared_ptr<TSaveControl> saveControl_;
  std::size_t saveLines_ = 0;
  QString savePath_;
  QString saveFolder_;  // where the last file was saved, for the next dialog
  QTimer saveProgress_;

  QPrinter printer_{QPrinter::HighResolution};
  std::size_t previewLimit_ = kPreviewLines;
  std::unique_ptr<TListingPrinter> printing_;
  std::string printFolder_;
  TThen then_ = TThen::kPrint;
  bool paginated_ = false;
  QPointer<QDialog> preview_;  // while it is shown
  QString statusBeforePreview_;
  QTimer printTimer_;
  QElapsedTimer sinceProgress_;
};
