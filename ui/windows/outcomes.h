// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "documentSave.h"

// How each long job of the main window ended, as the job itself decided it where the work was
// done: the Output command's run (TOutputCommand), a save and a print (TDocumentCommands).
// outcomeTexts.h turns them into what the window says.

struct TRunOutcome {
  enum class TEnd {
    kDone,         // the walk came to its end
    kStopped,      // stopped by the user
    kFailed,       // ended by an error, `error`
    kOutOfMemory,  // memory ran out
  };
  TEnd end = TEnd::kDone;
  // What the pane holds, and stays there however the run ended.
  std::size_t lines = 0;
  std::uint64_t folders = 0;  // entered
  std::uint64_t files = 0;    // listed
  // Folders below the chosen one listed with nothing beneath them, and listed only in part.
  std::uint64_t foldersNotOpened = 0;
  std::uint64_t foldersReadInPart = 0;
  int chosenFolderError = 0;  // why the chosen folder itself could not be listed; 0 when it was
  std::string error;
};

struct TSaveOutcome {
  TSaveResult result;
  std::string path;  // the file chosen, as the file system takes it
};

struct TPrintOutcome {
  enum class TEnd {
    kPrinted,
    kStopped,
    kFailed,  // the printer or the file could not be written: `file` says which
  };
  TEnd end = TEnd::kPrinted;
  int pages = 0;
  std::string file;     // the PDF file chosen, as the file system takes it; empty for a printer
  TSaveResult written;  // with a file: how it went with it
  // On a printer stopped part-way, the pages it was handed and would not take back.
  int pagesKept = 0;

  static TPrintOutcome Printed(int pages) {
    TPrintOutcome outcome;
    outcome.pages = pages;
    return outcome;
  }
  static TPrintOutcome Stopped(int pagesKept = 0) {
    TPrintOutcome outcome;
    outcome.end = TEnd::kStopped;
    outcome.pagesKept = pagesKept;
    return outcome;
  }
  // `file`: empty for a printer.
  static TPrintOutcome Failed(std::string file, TSaveResult written = {}) {
    TPrintOutcome outcome;
    outcome.end = TEnd::kFailed;
    outcome.file = std::move(file);
    outcome.written = written;
    return outcome;
  }
};
