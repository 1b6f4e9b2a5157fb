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
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <array>

#include "displayText.h"
#include "errorDisplay.h"
#include "listingPrinter.h"
#include "outputPane.h"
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

// Whether the printer is drawing a preview rather than printing: a preview's pages are recorded as
// pictures.
bool Previewing(QPrinter& printer) {
  const QPaintEngine* engine = printer.paintEngine();
  return engine != nullptr && engine->type() == QPaintEngine::Picture;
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
  saveStop_ = std::stop_source();
  saveWritten_ = std::make_shared<std::atomic<std::size_t>>(0);
  const TLineSnapshot lines = pane_.Snapshot();
  saveLines_ = lines.Count();
  // The job stops when Esc asks, and when the window goes: then the window waits a little for
  // it to take its unfinished file away.
  saveTicket_ = saves_.Start([lines, request = std::move(request), written = saveWritten_,
                              stop = saveStop_.get_token()](std::stop_token closing) {
    std::stop_source either;
    const std::stop_callback onStop(stop, [&either] { either.request_stop(); });
    const std::stop_callback onClose(closing, [&either] { either.request_stop(); });
    return SaveLines(lines, request, either.get_token(), *written);
  });
  saving_ = true;
  ShowSaveProgress();
  saveProgress_.start();
  Q_EMIT BusyChanged();
}

void TDocumentCommands::ShowSaveProgress() {
  status_.SetStatusText(
      QStringLiteral("正在保存... 已写入 %1 行，共 %2 行（按 Esc 停止）")
          .arg(Count(saveWritten_->load(std::memory_order_relaxed)), Count(saveLines_))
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
    if (dialog.exec() == QDialog::Accepted) StartPrinting(folder, true);
    return;
  }
  // The preview paints every page in the one call it makes, as Qt's preview asks. Its "打印" asks
  // for the pages once more, on the printer itself: those are printed afterwards, a slice at a
  // time.
  QPrintPreviewDialog preview(&printer_, &window_);
  // Its "打印" takes no key of its own: Ctrl+P, as in the window, so that the keyboard alone
  // prints from the preview too.
  for (QAction* action : preview.findChildren<QAction*>()) {
    if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print")) {
      action->setShortcut(QKeySequence::Print);
    }
  }
  const TLineSnapshot lines = pane_.Snapshot();
  bool printAsked = false;
  connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* printer) {
    if (!Previewing(*printer)) {
      printAsked = true;
      return;
    }
    RunHandler([&] { TListingPrinter(lines, Shown(folder), pane_.font(), *printer).PrintAll(); });
  });
  preview.exec();
  if (printAsked) StartPrinting(folder, false);
}

void TDocumentCommands::StartPrinting(const std::string& folder, bool askFirst) {
  printing_ =
      std::make_unique<TListingPrinter>(pane_.Snapshot(), Shown(folder), pane_.font(), printer_);
  askFirst_ = askFirst;
  paginated_ = false;
  sinceProgress_.invalidate();
  Q_EMIT BusyChanged();
  printTimer_.start(0);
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
      if (paginated_ && askFirst_) {
        const auto answer = QMessageBox::question(
            &window_, QStringLiteral("打印"),
            QStringLiteral("将打印 %1 页。是否继续？").arg(Count(printing.PageCount())));
        if (answer != QMessageBox::Yes) return EndPrinting(QStringLiteral("打印已停止"));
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
  if (saving_) {
    // The save's thread takes its unfinished file away when it sees the stop; the window does not
    // wait for it, nor for its answer.
    saveStop_.request_stop();
    saving_ = false;
    saveProgress_.stop();
    status_.SetStatusText(QStringLiteral("保存已停止").toStdString());
    Q_EMIT BusyChanged();
  }
  if (printing_) {
    const bool toFile = printer_.outputFormat() == QPrinter::PdfFormat;
    const bool painting = paginated_;
    printing_->Abandon();
    // A PDF stopped part-way is no document; nothing was written before the pages were painted.
    if (toFile && painting) QFile::remove(printer_.outputFileName());
    EndPrinting(QStringLiteral("打印已停止"));
  }
}
