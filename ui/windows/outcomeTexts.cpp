// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "outcomeTexts.h"

#include <sys/stat.h>

#include <QStringList>

#include "displayText.h"
#include "outputDirTree.h"
#include "systemReason.h"

namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Shown(const std::string& path) { return Utf8(kestrova::DisplayText(path)); }

QString Reason(int error) { return Utf8(kestrova::SystemReason(error)); }

// Why a file could not be written, for a save or a PDF.
QString Reason(const TSaveResult& result) {
  if (result.end != TSaveResult::TEnd::kNotAFile) return Reason(result.error);
  switch (result.fileType) {
    case S_IFDIR:
      return QStringLiteral("这是一个文件夹");
    case S_IFIFO:
      return QStringLiteral("这不是普通文件，而是一个命名管道");
    case S_IFCHR:
    case S_IFBLK:
      return QStringLiteral("这不是普通文件，而是一个设备");
    case S_IFSOCK:
      return QStringLiteral("这不是普通文件，而是一个套接字");
    default:
      return QStringLiteral("这不是普通文件");
  }
}

}  // namespace

QString RunningText() { return Utf8(kestrova::kStatusRunning); }

// "正在输出... 已输出 123,456 行，2,345 个文件夹（按 Esc 停止）"
QString RunProgressText(std::size_t lines, std::uint64_t folders) {
  return QStringLiteral("%1 已输出 %2 行，%3 个文件夹（按 Esc 停止）")
      .arg(RunningText(), CountText(lines), CountText(folders));
}

QString RunCountsText(std::uint64_t folders, std::uint64_t files) {
  return QStringLiteral("%1 个文件夹，%2 个文件").arg(CountText(folders), CountText(files));
}

namespace {

// "输出完成！", and after it, where the walk could not read everything, one short note of what
// it could not: "输出完成！（2 个文件夹无法打开，1 个文件夹未能完整读取）". A failure ends the
// command before its last step: the status stays as the first step set it, and the error is
// shown.
TOutcomeText StatusOf(const TRunOutcome& outcome) {
  switch (outcome.end) {
    case TRunOutcome::TEnd::kDone: {
      QStringList notes;
      if (outcome.chosenFolderError != 0) {
        notes << QStringLiteral("无法读取所选文件夹：") + Reason(outcome.chosenFolderError);
      }
      if (outcome.foldersNotOpened > 0) {
        notes << QStringLiteral("%1 个文件夹无法打开").arg(CountText(outcome.foldersNotOpened));
      }
      if (outcome.foldersReadInPart > 0) {
        notes
            << QStringLiteral("%1 个文件夹未能完整读取").arg(CountText(outcome.foldersReadInPart));
      }
      QString status = Utf8(kestrova::kStatusDone);
      if (!notes.isEmpty())
        status += QStringLiteral("（") + notes.join(QStringLiteral("，")) + QStringLiteral("）");
      return {status, {}};
    }
    case TRunOutcome::TEnd::kStopped:
      return {QStringLiteral("输出已停止：已输出 %1 行，%2 个文件夹")
                  .arg(CountText(outcome.lines), CountText(outcome.folders)),
              {}};
    case TRunOutcome::TEnd::kFailed:
      return {RunningText(), Utf8(outcome.error)};
    case TRunOutcome::TEnd::kOutOfMemory:
      return {RunningText(), QStringLiteral("内存不足：输出在此停止，已输出的 %1 行保留在窗格中")
                                 .arg(CountText(outcome.lines))};
  }
  return {};
}

}  // namespace

// However the run ended, the counts of what it listed are told besides.
TOutcomeText TextOf(const TRunOutcome& outcome) {
  TOutcomeText text = StatusOf(outcome);
  text.details = RunCountsText(outcome.folders, outcome.files);
  return text;
}

QString SaveProgressText(TSaveControl::TStep step, std::size_t written, std::size_t lines) {
  switch (step) {
    case TSaveControl::TStep::kOpening:
      // What the file is and whether it may be written is asked first, which a mount that has
      // stopped answering can keep waiting.
      return QStringLiteral("正在保存... 正在检查目标文件（按 Esc 停止）");
    case TSaveControl::TStep::kWriting:
      return QStringLiteral("正在保存... 已写入 %1 行，共 %2 行（按 Esc 停止）")
          .arg(CountText(written), CountText(lines));
    case TSaveControl::TStep::kSyncing:
      return QStringLiteral("正在保存... 正在写入磁盘（按 Esc 停止）");
    case TSaveControl::TStep::kReplacing:
      return QStringLiteral("正在保存... 正在替换原文件，已不能停止");
  }
  return {};
}

TOutcomeText TextOf(const TSaveOutcome& outcome) {
  switch (outcome.result.end) {
    case TSaveResult::TEnd::kSaved:
      return {QStringLiteral("已保存：") + Shown(outcome.path), {}};
    case TSaveResult::TEnd::kStopped:
      return {QStringLiteral("保存已停止"), {}};
    case TSaveResult::TEnd::kFailed:
    case TSaveResult::TEnd::kNotAFile:
      return {QStringLiteral("保存失败"),
              QStringLiteral("无法保存“%1”：%2").arg(Shown(outcome.path), Reason(outcome.result))};
  }
  return {};
}

QString PaginatingText(std::size_t paginated, std::size_t lines) {
  return QStringLiteral("正在分页... 已排 %1 行，共 %2 行（按 Esc 停止）")
      .arg(CountText(paginated), CountText(lines));
}

QString PreviewText(int pages) {
  return QStringLiteral("打印预览：共 %1 页").arg(CountText(pages));
}

QString PrintProgressText(int page, int pages) {
  return QStringLiteral("正在打印... 第 %1 页，共 %2 页（按 Esc 停止）")
      .arg(CountText(page), CountText(pages));
}

QString PrintFileCheckText(const std::string& file) {
  return QStringLiteral("正在打印... 正在检查“%1”（按 Esc 停止）").arg(Shown(file));
}

QString PrintFileWriteText(const std::string& file, bool stoppable) {
  if (!stoppable) return QStringLiteral("正在打印... 正在替换“%1”，已不能停止").arg(Shown(file));
  return QStringLiteral("正在打印... 正在写入“%1”（按 Esc 停止）").arg(Shown(file));
}

QString PrintQuestionText(int pages) {
  return QStringLiteral("将打印 %1 页。是否继续？").arg(CountText(pages));
}

TOutcomeText TextOf(const TPrintOutcome& outcome) {
  switch (outcome.end) {
    case TPrintOutcome::TEnd::kPrinted:
      return {QStringLiteral("打印完成：%1 页").arg(CountText(outcome.pages)), {}};
    case TPrintOutcome::TEnd::kStopped:
      if (outcome.pagesKept > 0) {
        return {QStringLiteral("打印已停止（打印系统不能撤回已交给它的 %1 页）")
                    .arg(CountText(outcome.pagesKept)),
                {}};
      }
      return {QStringLiteral("打印已停止"), {}};
    case TPrintOutcome::TEnd::kFailed:
      if (outcome.file.empty()) {
        return {QStringLiteral("打印失败"), QStringLiteral("无法打印：打印机不能写入")};
      }
      return {QStringLiteral("打印失败"),
              QStringLiteral("无法写入“%1”：%2").arg(Shown(outcome.file), Reason(outcome.written))};
  }
  return {};
}
