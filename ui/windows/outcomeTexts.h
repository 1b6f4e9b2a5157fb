// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "countText.h"
#include "outcomes.h"

// Every text the main window says of its long jobs, in one place: their progress, and their
// outcomes as the jobs decided them. Names and paths in them are shown as the listing shows names,
// and the status bar and the error display take them as plain text.

// What the window says of an outcome: the status text, and a message for the error display when
// there is something the user has to be told.
struct TOutcomeText {
  QString status;
  QString message;  // empty when there is none
  // What the status bar tells besides its text, until the next listing: a listing's counts. Empty
  // for the other jobs, which leave it as it is.
  QString details = {};
};

TOutcomeText TextOf(const TRunOutcome& outcome);
TOutcomeText TextOf(const TSaveOutcome& outcome);
TOutcomeText TextOf(const TPrintOutcome& outcome);

// "正在输出...", the first step of the Output command, and its progress after that.
QString RunningText();
QString RunProgressText(std::size_t lines, std::uint64_t folders);
// "12,345 个文件夹，67,890 个文件"
QString RunCountsText(std::uint64_t folders, std::uint64_t files);

QString SaveProgressText(TSaveControl::TStep step, std::size_t written, std::size_t lines);

QString PaginatingText(std::size_t paginated, std::size_t lines);
QString PreviewText(int pages);
QString PrintProgressText(int page, int pages);
// While the PDF file chosen is looked at, before the pages are painted into the file beside it,
// and while that file takes its place.
QString PrintFileCheckText(const std::string& file);
QString PrintFileWriteText(const std::string& file, bool stoppable);
// Asked before a print too long for a preview.
QString PrintQuestionText(int pages);
