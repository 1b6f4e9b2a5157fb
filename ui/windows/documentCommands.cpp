// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "documentCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "displayText.h"
#include "errorDisplay.h"
#include "listingPrinter.h"
#include "outcomeTexts.h"
#include "outputPane.h"
#include "printPreview.h"
#include "statusBar.h"
#include "uniqueFd.h"

namespace {

using kestrova::TDocumentFormat;

constexpr int kProgressEvery = 250;  // milliseconds
// A stopped save is given this long, when the window closes, to take its unfinished file away.
constexpr std::chrono::milliseconds kCleanUpWait{2000};

struct TFileType {
  TDocumentFormat format;
  const char* filter;
};
constexpr std::array<TFileType, 4> kFileTypes = {{
    {TDocumentFormat::kText, "文本文件 (*.txt)"},
    {TDocumentFormat::kHtml, "HTML 文件 (*.html *.htm)"},
    {TDocumentFormat::kRtf, "RTF 文档 (*.rtf)"},
    {TDocumentFormat::kJson, "JSON 文件 (*.json)"},
}};

QString Filter(const TFileType& type) { return QString::fromUtf8(type.filter); }

QString Extension(TDocumentFormat format) {
  return QString::fromLatin1(kestrova::DocumentExtension(format));
}

QString Shown(const std::string& raw) { return QString::fromStdString(kestrova::DisplayText(raw)); }

// The file's type by the ending of its name, where it has one of ours; otherwise the chosen one.
TDocumentFormat FormatOf(const QString& path, const QString& filter) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("txt")) return TDocumentFormat::kText;
  if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
    return TDocumentFormat::kHtml;
  }
  if (suffix == QLatin1String("rtf")) return TDocumentFormat::kRtf;
  if (suffix == QLatin1String("json")) return TDocumentFormat::kJson;
  for (const TFileType& type : kFileTypes) {
    if (Filter(type) == filter) return type.format;
  }
  return TDocumentFormat::kText;
}

// The name the save proposes: the listed folder's own, shown as the listing shows names.
QString ProposedName(const std::string& folder) {
  std::string_view name = folder;
  while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos && name != "/") {
    name.remove_prefix(slash + 1);
  }
  if (name.empty() || name == "/") return QStringLiteral("根目录");
  return QString::fromStdString(kestrova::DisplayText(name));
}

// Margins that printers print within, 10 mm at least, whatever less a printer chosen in the dialog
// offers. In whole points, as the page is laid out in them: 29 pt is the first past 10 mm.
constexpr qreal kLeastMargin = 29;  // points

void KeepMargins(QPrinter& printer) {
  const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Point);
  const QMarginsF kept(
      std::max(margins.left(), kLeastMargin), std::max(margins.top(), kLeastMargin),
      std::max(margins.right(), kLeastMargin), std::max(margins.bottom(), kLeastMargin));
  if (kept != margins) printer.setPageMargins(kept, QPageLayout::Point);
}

std::string Bytes(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString FileName(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Whether the PDF the printer wrote to `written` is whole, as an error number. Qt's PDF writer
// tells only that a write failed (`painted` false), not why; and a PDF whose last write failed
// lacks its trailer. Either way, a disk left with less room than a page's stream and a buffer
// take is taken to have been full.
constexpr std::uint64_t kNearlyFull = 1 << 20;

int PdfError(const std::string& written, bool painted) {
  const kestrova::TUniqueFd fd(::open(written.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!fd || ::fstat(fd.Get(), &status) != 0) return errno;
  if (painted) {
    char tail[64];
    const off_t from = std::max<off_t>(0, status.st_size - static_cast<off_t>(sizeof tail));
    const ssize_t got = ::pread(fd.Get(), tail, sizeof tail, from);
    if (got > 0 && std::string_view(tail, static_cast<std::size_t>(got)).find("%%EOF") !=
                       std::string_view::npos) {
      return 0;
    }
  }
  struct statvfs disk {};
  const bool full = ::fstatvfs(fd.Get(), &disk) == 0 &&
                    std::uint64_t{disk.f_bavail} * disk.f_frsize < kNearlyFull;
  return full ? ENOSPC : EIO;
}

}  // namespace

TDocumentCommands::TDocumentCommands(QWidget& window, TOutputPane& pane, TStatusBar& status)
    : QObject(&window),
      window_(window),
      pane_(pane),
      status_(status),
      // On the jobs' threads, only the news crosses, as a queued call. When the window goes, each
      // job is given a little while to take its unfinished file away.
      saves_(
          [this] {
            QMetaObject::invokeMethod(this, &TDocumentCommands::TakeSaveResult,
                                      Qt::QueuedConnection);
          },
          kCleanUpWait),
      preparing_(
          [this] {
            QMetaObject::invokeMethod(this, &TDocumentCommands::TakePreparedFile,
                                      Qt::QueuedConnection);
          },
          kCleanUpWait),
      replacing_(
          [this] {
            QMetaObject::invokeMethod(this, &TDocumentCommands::TakeReplacedFile,
                                      Qt::QueuedConnection);
          },
          kCleanUpWait),
      letGo_([] {}, kCleanUpWait) {
  setObjectName(QStringLiteral("Documents"));
  printer_.setCreator(QStringLiteral("Kestrova"));
  KeepMargins(printer_);
  saveProgress_.setInterval(kProgressEvery);
  connect(&saveProgress_, &QTimer::timeout, this, &TDocumentCommands::ShowSaveProgress);
  printTimer_.setSingleShot(true);
  connect(&printTimer_, &QTimer::timeout, this, &TDocumentCommands::PrintSlice);
}

TDocumentCommands::~TDocumentCommands() = default;

void TDocumentCommands::Save(const std::string& folder,
                             std::vector<kestrova::TFolderNote> folderNotes) {
  if (Busy() || pane_.LineCount() == 0) return;
  QFileDialog dialog(&window_, QStringLiteral("另存为"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's own dialog, in Chinese like the rest of the window whatever the desktop offers.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QStringList filters;
  for (const TFileType& type : kFileTypes) filters << Filter(type);
  dialog.setNameFilters(filters);
  dialog.setDirectory(SaveFolder());
  dialog.setDefaultSuffix(Extension(TDocumentFormat::kText));
  dialog.selectFile(ProposedName(folder) + QLatin1Char('.') + Extension(TDocumentFormat::kText));
  // Another type renames the proposed file to its ending.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    const TDocumentFormat format = FormatOf(QString(), filter);
    dialog.setDefaultSuffix(Extension(format));
    const QString chosen = dialog.selectedFiles().value(0);
    if (!chosen.isEmpty()) {
      dialog.selectFile(QFileInfo(chosen).completeBaseName() + QLatin1Char('.') +
                        Extension(format));
    }
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Only the name is worked out here; what the file is, and whether it may be written, is asked
  // on the save's own thread.
  const QString path = dialog.selectedFiles().front();
  saveFolder_ = QFileInfo(path).absolutePath();
  savePath_ = Bytes(path);
  StartSave({savePath_, FormatOf(path, dialog.selectedNameFilter()), kestrova::DisplayText(folder),
             std::move(folderNotes)});
}

QString TDocumentCommands::SaveFolder() const {
  return saveFolder_.isEmpty() ? QDir::homePath() : saveFolder_;
}

// Qt's dialog proposes a PDF file from the printer's: the listed folder's name in the folder a
// save would use, as the save proposes, where the print goes to a file, or no printer has been
// chosen yet. Where a printer has, and the user turns to a file, Qt makes its proposal from the
// document's name, that of the folder. The document's name is also the PDF's title, which is the
// listed path: it is set once the dialog has made its proposal.
bool TDocumentCommands::AskWhereToPrint(const std::string& folder, QWidget* parent) {
  const QString name = ProposedName(folder);
  printer_.setDocName(name);
  if (printer_.outputFormat() == QPrinter::PdfFormat || printer_.printerName().isEmpty()) {
    printer_.setOutputFileName(QDir(SaveFolder()).filePath(name + QStringLiteral(".pdf")));
  }
  QPrintDialog dialog(&printer_, parent);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  printer_.setDocName(Shown(folder));
  return accepted;
}

void TDocumentCommands::StartSave(TSaveRequest request) {
  saveControl_ = std::make_shared<TSaveControl>();
  const TLineSnapshot lines = pane_.Snapshot();
  saveLines_ = lines.Count();
  saveTicket_ = saves_.Start(
      [lines, request = std::move(request), control = saveControl_](std::stop_token closing) {
        const std::stop_callback onClose(closing, [&control] { control->Stop(); });
        return SaveLines(lines, request, *control);
      });
  saving_ = true;
  ShowSaveProgress();
  saveProgress_.start();
  Q_EMIT BusyChanged();
}

void TDocumentCommands::ShowSaveProgress() {
  status_.SetStatusText(
      SaveProgressText(saveControl_->Step(), saveControl_->Written(), saveLines_).toStdString());
}

void TDocumentCommands::TakeSaveResult() {
  RunHandler([this] {
    for (const auto& [ticket, result] : saves_.TakeFinished()) {
      if (!saving_ || ticket != saveTicket_) continue;  // a save stopped in time since
      EndSave(result);
    }
  });
}

void TDocumentCommands::EndSave(TSaveResult result) {
  saving_ = false;
  saveProgress_.stop();
  Q_EMIT BusyChanged();
  Q_EMIT SaveEnded({result, savePath_});
}

void TDocumentCommands::Print(const std::string& folder) {
  if (Busy() || pane_.LineCount() == 0) return;
  if (pane_.LineCount() > previewLimit_) {
    if (AskWhereToPrint(folder, &window_)) StartPrinting(folder, TThen::kAsk);
    return;
  }
  statusBeforePreview_ = status_.StatusText();
  StartPrinting(folder, TThen::kPreview);
}

void TDocumentCommands::StartPrinting(const std::string& folder, TThen then) {
  printFolder_ = folder;
  KeepMargins(printer_);
  printing_ =
      std::make_unique<TListingPrinter>(pane_.Snapshot(), Shown(folder), pane_.font(), printer_);
  then_ = then;
  phase_ = TPhase::kCounting;
  sinceProgress_.invalidate();
  Q_EMIT BusyChanged();
  printTimer_.start(0);
}

// The preview paints the pages it shows from the pages counted for the printer. Its "打印" asks
// where to print, with the print dialog; the pages counted still stand when the dialog left the
// paper and the resolution as they were, and are counted again otherwise.
void TDocumentCommands::ShowPreview() {
  status_.SetStatusText(PreviewText(printing_->PageCount()).toStdString());
  const QPageLayout paper = printer_.pageLayout();
  const int resolution = printer_.resolution();
  TPrintPreview preview(*printing_, &window_);
  preview_ = &preview;
  connect(&preview, &TPrintPreview::PrintAsked, &preview, [this, &preview] {
    if (AskWhereToPrint(printFolder_, &preview)) preview.accept();
  });
  const bool print = preview.exec() == QDialog::Accepted;
  preview_ = nullptr;
  // The print dialog and the preview close one after the other, and a window manager may then
  // leave the focus nowhere: it comes back to the window, for the keyboard.
  window_.activateWindow();
  if (!print) return CancelPrinting();
  if (printer_.pageLayout().isEquivalentTo(paper) && printer_.resolution() == resolution) {
    StartOutput();
  } else {
    StartPrinting(printFolder_, TThen::kPrint);
  }
}

void TDocumentCommands::PrintSlice() {
  if (!printing_) return;
  bool sliced = false;
  RunHandler([this, &sliced] {
    TListingPrinter& printing = *printing_;
    const bool progress = !sinceProgress_.isValid() || sinceProgress_.elapsed() >= kProgressEvery;
    if (progress) sinceProgress_.start();
    sliced = true;
    if (phase_ == TPhase::kCounting) {
      const bool counted = printing.Paginate(kSlice);
      if (progress || counted) {
        status_.SetStatusText(
            PaginatingText(printing.LinesPaginated(), printing.LineCount()).toStdString());
      }
      if (!counted) return printTimer_.start(0);
      if (then_ == TThen::kPreview) return ShowPreview();
      if (then_ == TThen::kAsk) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("打印"),
                             PrintQuestionText(printing.PageCount()),
                             QMessageBox::Yes | QMessageBox::No, &window_);
        question.setTextFormat(Qt::PlainText);
        if (question.exec() != QMessageBox::Yes) {
          return EndPrinting(TPrintOutcome::Stopped());
        }
      }
      return StartOutput();
    }
    if (printing.Paint(kSlice)) return FinishOutput();
    if (progress) {
      status_.SetStatusText(
          PrintProgressText(printing.PagesPainted() + 1, printing.PageCount()).toStdString());
    }
    printTimer_.start(0);
  });
  // A failure above leaves no print running.
  if (!sliced && printing_) {
    EndPrinting(TPrintOutcome::Failed(pdfTarget_));
  }
}

// The pages are counted and the print is to go ahead. A PDF file is looked at first, off the
// window's thread, and the pages are painted into a file beside it.
void TDocumentCommands::StartOutput() {
  sinceProgress_.invalidate();
  const QString file = printer_.outputFileName();
  if (file.isEmpty()) {
    phase_ = TPhase::kPainting;
    printTimer_.start(0);
    return;
  }
  pdfTarget_ = Bytes(file);
  phase_ = TPhase::kPreparing;
  status_.SetStatusText(PrintFileCheckText(pdfTarget_).toStdString());
  prepareTicket_ =
      preparing_.Start([path = pdfTarget_](std::stop_token) { return PrepareFile(path); });
}

void TDocumentCommands::TakePreparedFile() {
  RunHandler([this] {
    for (auto& [ticket, prepared] : preparing_.TakeFinished()) {
      if (!printing_ || phase_ != TPhase::kPreparing || ticket != prepareTicket_) {
        // A print stopped since: its file goes as it came.
        if (prepared.file) LetGo(std::move(prepared.file));
        continue;
      }
      if (!prepared.file) {
        EndPrinting(TPrintOutcome::Failed(pdfTarget_, prepared.failure));
        continue;
      }
      pdfFile_ = std::move(prepared.file);
      pdfControl_ = std::make_shared<TSaveControl>();
      printer_.setOutputFileName(FileName(pdfFile_->WrittenPath()));
      phase_ = TPhase::kPainting;
      printTimer_.start(0);
    }
  });
}

// The pages are painted, or the device failed. A PDF's file, whole or not, is judged off the
// window's thread, and takes the chosen one's place only when whole.
void TDocumentCommands::FinishOutput() {
  const bool painted = !printing_->Failed();
  if (!pdfFile_) {
    return EndPrinting(painted ? TPrintOutcome::Printed(printing_->PageCount())
                               : TPrintOutcome::Failed({}));
  }
  phase_ = TPhase::kReplacing;
  status_.SetStatusText(PrintFileWriteText(pdfTarget_, true).toStdString());
  replaceTicket_ =
      replacing_.Start([file = pdfFile_, control = pdfControl_, painted](std::stop_token closing) {
        const std::stop_callback onClose(closing, [&control] { control->Stop(); });
        return ReplaceTarget(*file, *control, [painted](const std::string& written) {
          return PdfError(written, painted);
        });
      });
}

void TDocumentCommands::TakeReplacedFile() {
  RunHandler([this] {
    for (const auto& [ticket, result] : replacing_.TakeFinished()) {
      if (!printing_ || phase_ != TPhase::kReplacing || ticket != replaceTicket_) continue;
      switch (result.end) {
        case TSaveResult::TEnd::kSaved:
          EndPrinting(TPrintOutcome::Printed(printing_->PageCount()));
          break;
        case TSaveResult::TEnd::kStopped:
          EndPrinting(TPrintOutcome::Stopped());
          break;
        default:
          EndPrinting(TPrintOutcome::Failed(pdfTarget_, result));
          break;
      }
    }
  });
}

void TDocumentCommands::EndPrinting(TPrintOutcome outcome) {
  printTimer_.stop();
  printing_.reset();
  LetGoOfFile();
  Q_EMIT BusyChanged();
  Q_EMIT PrintEnded(outcome);
}

void TDocumentCommands::CancelPrinting() {
  printTimer_.stop();
  printing_.reset();
  LetGoOfFile();
  status_.SetStatusText(statusBeforePreview_.toStdString());
  Q_EMIT BusyChanged();
}

// The printer is given back the file chosen, and the file beside it, if it did not take the
// chosen one's place, is removed off the window's thread.
void TDocumentCommands::LetGoOfFile() {
  if (pdfFile_) {
    printer_.setOutputFileName(FileName(pdfTarget_));
    LetGo(std::move(pdfFile_));
  }
  pdfFile_.reset();
  pdfControl_.reset();
  pdfTarget_.clear();
}

void TDocumentCommands::LetGo(std::shared_ptr<kestrova::TReplacingFile> file) {
  letGo_.Start([file = std::move(file)](std::stop_token) mutable {
    file.reset();
    return true;
  });
}

void TDocumentCommands::Stop() {
  if (saving_) {
    if (saveControl_->Stop()) {
      // The save's thread takes its unfinished file away when it sees the stop; the window waits
      // neither for it nor for its answer.
      EndSave({TSaveResult::TEnd::kStopped});
    } else {
      // Too late: the status bar says so, and the save says how it ended once it has.
      status_.SetStatusText(
          SaveProgressText(TSaveControl::TStep::kReplacing, saveLines_, saveLines_).toStdString());
    }
  }
  // A preview shown closes, and the print ends as it does when the preview is closed: not before,
  // as the preview paints from the print's pages until it is gone.
  if (preview_) return preview_->reject();
  if (!printing_) return;
  switch (phase_) {
    case TPhase::kCounting:
    case TPhase::kPreparing:
      // Nothing painted yet; a file being made beside the PDF's goes when it comes.
      return EndPrinting(TPrintOutcome::Stopped());
    case TPhase::kPainting: {
      // The print system is told to drop the pages first; one that cannot (Qt's, on Linux) sends
      // those painted once the painter ends, which the outcome says. A PDF's pages go to the file
      // beside it, which goes.
      const bool dropped = printer_.abort();
      const int begun = printing_->PagesBegun();
      printing_->Abandon();
      return EndPrinting(TPrintOutcome::Stopped(pdfFile_ || dropped ? 0 : begun));
    }
    case TPhase::kReplacing:
      if (pdfControl_->Stop()) return EndPrinting(TPrintOutcome::Stopped());
      status_.SetStatusText(PrintFileWriteText(pdfTarget_, false).toStdString());
      return;
  }
}
