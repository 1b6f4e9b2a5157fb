// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "detachedJobs.h"
#include "documentSave.h"
#include "folderNotes.h"
#include "outcomes.h"

class QDialog;
class QWidget;
class TListingPrinter;
class TOutputPane;
class TStatusBar;

// "另存为..." and "打印...": the listing in the pane kept as a document or put on paper.
//
// A save is written from a snapshot of the pane's lines on a thread of its own, which the window
// never waits for, through a file beside the target that takes its place only once it is whole
// (TReplacingFile): the target's checks, the writing, the sync and the replacing all happen on that
// thread. A print is laid out and painted on the window's thread a slice of at most kSlice at a
// time: first its pages are counted, then painted. A PDF is painted into a file beside the one
// chosen, which is looked at first and takes its place at the end, both on a thread of their own,
// as a save's file does. Either shows its progress in the status bar and stops on Stop (Esc).
//
// Pages have margins of at least 10 mm, and a PDF is titled with the listed folder's path and made
// by "Kestrova"; the print dialog proposes the folder's name for it, in the folder a save would
// use.
//
// Up to kPreviewLines lines a print starts with a preview: once the pages are counted, the preview
// shows them, painting those that come into sight, and its "打印" goes on to the print dialog and
// the painting. Above, a print starts with the print dialog, and asks before printing, saying how
// many pages it will make.
//
// Each ends with an outcome it decides itself (SaveEnded, PrintEnded), which the window turns into
// its texts.
class TDocumentCommands final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kPreviewLines = 100'000;
  static constexpr std::chrono::milliseconds kSlice{10};

  // A child of `window`, named "Documents".
  TDocumentCommands(QWidget& window, TOutputPane& pane, TStatusBar& status);
  ~TDocumentCommands() override;

  // `folder`: the folder the pane's listing is of, as the Output command was given it;
  // `folderNotes`: what its run's directory search said of the folders it could not read whole.
  void Save(const std::string& folder, std::vector<kestrova::TFolderNote> folderNotes = {});
  void Print(const std::string& folder);
  bool Busy() const { return saving_ || printing_ != nullptr; }
  // Stops the save or the print under way, whatever it is waiting for. A save that has begun to
  // replace its target can no longer be stopped: it goes on to its end, which it then says.
  void Stop();
  // A smaller limit for the preview than kPreviewLines, for trying a large print with few lines.
  void SetPreviewLimit(std::size_t lines) { previewLimit_ = lines; }

 Q_SIGNALS:
  // A save or print started or ended.
  void BusyChanged();
  void SaveEnded(const TSaveOutcome& outcome);
  void PrintEnded(const TPrintOutcome& outcome);

 private:
  // Where a save proposes to save, and a PDF to be written.
  QString SaveFolder() const;
  // The print dialog for the listing of `folder`; true when the user chose where to print.
  bool AskWhereToPrint(const std::string& folder, QWidget* parent);
  void StartSave(TSaveRequest request);
  void TakeSaveResult();
  void ShowSaveProgress();
  void EndSave(TSaveResult result);

  // What comes once the pages are counted.
  enum class TThen { kPrint, kAsk, kPreview };
  // Where a print stands.
  enum class TPhase { kCounting, kPreparing, kPainting, kReplacing };
  void StartPrinting(const std::string& folder, TThen then);
  void PrintSlice();
  void ShowPreview();
  void StartOutput();
  void TakePreparedFile();
  void FinishOutput();
  void TakeReplacedFile();
  void EndPrinting(TPrintOutcome outcome);
  // Ends a print that was never meant to happen (a preview closed): the status text goes back.
  void CancelPrinting();
  void LetGoOfFile();
  void LetGo(std::shared_ptr<kestrova::TReplacingFile> file);

  QWidget& window_;
  TOutputPane& pane_;
  TStatusBar& status_;

  kestrova::TDetachedJobs<TSaveResult> saves_;
  kestrova::TDetachedJobs<TSaveResult>::TTicket saveTicket_ = 0;
  bool saving_ = false;
  std::shared_ptr<TSaveControl> saveControl_;
  std::size_t saveLines_ = 0;
  std::string savePath_;
  QString saveFolder_;  // where the last file was saved, for the next dialog
  QTimer saveProgress_;

  QPrinter printer_{QPrinter::HighResolution};
  std::size_t previewLimit_ = kPreviewLines;
  std::unique_ptr<TListingPrinter> printing_;
  std::string printFolder_;
  TThen then_ = TThen::kPrint;
  TPhase phase_ = TPhase::kCounting;
  QPointer<QDialog> preview_;  // while it is shown
  QString statusBeforePreview_;
  QTimer printTimer_;
  QElapsedTimer sinceProgress_;

  // A PDF's file chosen, the file beside it that the pages are painted into, and the jobs that
  // make it and put it in the chosen one's place.
  std::string pdfTarget_;
  std::shared_ptr<kestrova::TReplacingFile> pdfFile_;
  std::shared_ptr<TSaveControl> pdfControl_;
  kestrova::TDetachedJobs<TPreparedFile> preparing_;
  kestrova::TDetachedJobs<TPreparedFile>::TTicket prepareTicket_ = 0;
  kestrova::TDetachedJobs<TSaveResult> replacing_;
  kestrova::TDetachedJobs<TSaveResult>::TTicket replaceTicket_ = 0;
  // Files let go of off the window's thread, as their removal may wait on the disk.
  kestrova::TDetachedJobs<bool> letGo_;
};
