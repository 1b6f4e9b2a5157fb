// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "documentCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <array>

#include "displayText.h"
#include "errorDisplay.h"
#include "listingPrinter.h"
#include "outputPane.h"
#include "printPreview.h"
#include "statusBar.h"
#include "systemReason.h"

namespace {

using kestrova::TDocumentFormat;

constexpr int kProgressEvery = 250;  // milliseconds
// A stopped save is given this long, when the window closes, to take its unfinished file away.
constexpr std::chrono::milliseconds kCleanUpWait{2000};

struct TFileType {
  TDocumentFormat format;
  const char* filter;
};
constexpr std::array<TFileType, 3> kFileTypes = {{
    {TDocumentFormat::kText, "文本文件 (*.txt)"},
    {TDocumentFormat::kHtml, "HTML 文件 (*.html *.htm)"},
    {TDocumentFormat::kRtf, "RTF 文档 (*.rtf)"},
}};

QString Filter(const TFileType& type) { return QString::fromUtf8(type.filter); }

QString Extension(TDocumentFormat format) {
  return QString::fromLatin1(kestrova::DocumentExtension(format));
}

QString Count(std::uint64_t number) {
  return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qulonglong>(number));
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

}  // namespace

TDocumentCommands::TDocumentCommands(QWidget& window, TOutputPane& pane, TStatusBar& status)
    : QObject(&window),
      window_(window),
      pane_(pane),
      status_(status),
      saves_(
          [this] {
            // On the save's thread: only the news crosses, as a queued call.
            QMetaObject::invokeMethod(this, &TDocumentCommands::TakeSaveResult,
                                      Qt::QueuedConnection);
          },
          kCleanUpWait) {
  setObjectName(QStringLiteral("Documents"));
  saveProgress_.setInterval(kProgressEvery);
  connect(&saveProgress_, &QTimer::timeout, this, &TDocumentCommands::ShowSaveProgress);
  printTimer_.setSingleShot(true);
  connect(&printTimer_, &QTimer::timeout, this, &TDocumentCommands::PrintSlice);
}

TDocumentCommands::~TDocumentCommands() = default;

void TDocumentCommands::Save(const std::string& folder) {
  if (Busy() || pane_.LineCount() == 0) return;
  QFileDialog dialog(&window_, QStringLiteral("另存为"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's own dialog, in Chinese like the rest of the window whatever the desktop offers.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QStringList filters;
  for (const TFileType& type : kFileTypes) filters << Filter(type);
  dialog.setNameFilters(filters);
  dialog.setDirectory(saveFolder_.isEmpty() ? QDir::homePath() : saveFolder_);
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
  const QString path = dialog.selectedFiles().front();
  saveFolder_ = QFileInfo(path).absolutePath();
  savePath_ = path;
  const QByteArray bytes = QFile::encodeName(path);
  StartSave({std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
             FormatOf(path, dialog.selectedNameFilter()), kestrova::DisplayText(folder)});
}

void TDocumentCommands::StartSave(TSaveRequest request) {
  saveControl_ = std::make_shared<TSaveControl>();
  const TLineSnapshot lines = pane_.Snapshot();
  saveLines_ = lines.Count();
  // The job stops when Esc asks, and when the window goes: then the window waits a little for
  // it to take its unfinished file away.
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
  status_.SetStatusText(QStringLiteral("正在保存... 已写入 %1 行，共 %2 行（按 Esc 停止）")
                            .arg(Count(saveControl_->Written()), Count(saveLines_))
                            .toStdString());
}

void TDocumentCommands::TakeSaveResult() {
  RunHandler([this] {
    for (const auto& [ticket, result] : saves_.TakeFinished()) {
      if (!saving_ || ticket != saveTicket_) continue;  // a save stopped since
      saving_ = false;
      saveProgress_.stop();
      Q_EMIT BusyChanged();
      switch (result.end) {
        case TSaveResult::TEnd::kSaved:
          status_.SetStatusText(QStringLiteral("已保存：%1").arg(savePath_).toStdString());
          break;
        case TSaveResult::TEnd::kStopped:
          status_.SetStatusText(QStringLiteral("保存已停止").toStdString());
          break;
        case TSaveResult::TEnd::kNotAFile:
        case TSaveResult::TEnd::kFailed:
          status_.SetStatusText(QStringLiteral("保存失败").toStdString());
          ShowHandlerError(
              QStringLiteral("无法保存“%1”：%2")
                  .arg(savePath_, QString::fromStdString(kestrova::SystemReason(result.error)))
                  .toStdString());
          break;
      }
    }
  });
}

void TDocumentCommands::Print(const std::string& folder) {
  if (Busy() || pane_.LineCount() == 0) return;
  if (pane_.LineCount() > previewLimit_) {
    QPrintDialog dialog(&printer_, &window_);
    if (dialog.exec() == QDialog::Accepted) StartPrinting(folder, TThen::kAsk);
    return;
  }
  statusBeforePreview_ = status_.StatusText();
  StartPrinting(folder, TThen::kPreview);
}

void TDocumentCommands::StartPrinting(const std::string& folder, TThen then) {
  printFolder_ = folder;
  printing_ =
      std::make_unique<TListingPrinter>(pane_.Snapshot(), Shown(folder), pane_.font(), printer_);
  then_ = then;
  paginated_ = false;
  sinceProgress_.invalidate();
  Q_EMIT BusyChanged();
  printTimer_.start(0);
}

// The preview paints the pages it shows from the pages counted for the printer. Its "打印" asks
// where to print, with the print dialog; the pages counted still stand when the dialog left the
// paper and the resolution as they were, and are counted again otherwise.
void TDocumentCommands::ShowPreview() {
  status_.SetStatusText(
      QStringLiteral("打印预览：共 %1 页").arg(Count(printing_->PageCount())).toStdString());
  const QPageLayout paper = printer_.pageLayout();
  const int resolution = printer_.resolution();
  TPrintPreview preview(*printing_, &window_);
  preview_ = &preview;
  connect(&preview, &TPrintPreview::PrintAsked, &preview, [this, &preview] {
    QPrintDialog dialog(&printer_, &preview);
    if (dialog.exec() == QDialog::Accepted) preview.accept();
  });
  const bool print = preview.exec() == QDialog::Accepted;
  preview_ = nullptr;
  // The print dialog and the preview close one after the other, and a window manager may then
  // leave the focus nowhere: it comes back to the window, for the keyboard.
  window_.activateWindow();
  if (!print) {
    EndPrinting(statusBeforePreview_);
    return;
  }
  if (printer_.pageLayout().isEquivalentTo(paper) && printer_.resolution() == resolution) {
    then_ = TThen::kPrint;
    sinceProgress_.invalidate();
    printTimer_.start(0);
  } else {
    StartPrinting(printFolder_, TThen::kPrint);
  }
}

void TDocumentCommands::PrintSlice() {
  if (!printing_) return;
  RunHandler([this] {
    TListingPrinter& printing = *printing_;
    const bool progress = !sinceProgress_.isValid() || sinceProgress_.elapsed() >= kProgressEvery;
    if (progress) sinceProgress_.start();
    if (!paginated_) {
      paginated_ = printing.Paginate(kSlice);
      if (progress || paginated_) {
        status_.SetStatusText(
            QStringLiteral("正在分页... 已排 %1 行，共 %2 行（按 Esc 停止）")
                .arg(Count(printing.LinesPaginated()), Count(printing.LineCount()))
                .toStdString());
      }
      if (paginated_ && then_ == TThen::kPreview) return ShowPreview();
      if (paginated_ && then_ == TThen::kAsk) {
        const auto answer = QMessageBox::question(
            &window_, QStringLiteral("打印"),
            QStringLiteral("将打印 %1 页。是否继续？").arg(Count(printing.PageCount())));
        if (answer != QMessageBox::Yes) return EndPrinting(QStringLiteral("打印已停止"));
        then_ = TThen::kPrint;
      }
    } else if (printing.Paint(kSlice)) {
      if (printing.Failed()) {
        EndPrinting(QStringLiteral("打印失败"));
        ShowHandlerError("无法打印：打印机或文件不能写入");
      } else {
        EndPrinting(QStringLiteral("打印完成：%1 页").arg(Count(printing.PageCount())));
      }
      return;
    } else if (progress) {
      status_.SetStatusText(
          QStringLiteral("正在打印... 第 %1 页，共 %2 页（按 Esc 停止）")
              .arg(Count(printing.PagesPainted() + 1), Count(printing.PageCount()))
              .toStdString());
    }
    printTimer_.start(0);
  });
  // A failure above leaves no print running.
  if (printing_ && !printTimer_.isActive()) EndPrinting(QStringLiteral("打印失败"));
}

void TDocumentCommands::EndPrinting(const QString& status) {
  printTimer_.stop();
  printing_.reset();
  status_.SetStatusText(status.toStdString());
  Q_EMIT BusyChanged();
}

void TDocumentCommands::Stop() {
  if (saving_ && saveControl_->Stop()) {
    // The save's thread takes its unfinished file away when it sees the stop; the window does not
    // wait for it, nor for its answer.
    saving_ = false;
    saveProgress_.stop();
    status_.SetStatusText(QStringLiteral("保存已停止").toStdString());
    Q_EMIT BusyChanged();
  }
  // A preview shown closes, and the print ends as it does when the preview is closed: not before,
  // as the preview paints from the print's pages until it is gone.
  if (preview_) {
    preview_->reject();
  } else if (printing_) {
    const bool toFile = printer_.outputFormat() == QPrinter::PdfFormat;
    // Pages counted for a preview or a question have not touched the file.
    const bool painting = paginated_ && then_ == TThen::kPrint;
    printing_->Abandon();
    // A PDF stopped part-way is no document; nothing was written before the pages were painted.
    if (toFile && painting) QFile::remove(printer_.outputFileName());
    EndPrinting(QStringLiteral("打印已停止"));
  }
}
