// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QApplication>
#include <QTranslator>
#include <optional>
#include <string>

#include "about.h"
#include "commandLine.h"
#include "selectDir.h"

// The program: its title, its icon, Qt's texts in Chinese, its error display, and its two windows,
// created once at start-up (the main window first, then the About dialog) and kept for the whole
// run.
class TKestrovaApplication final : public QApplication {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Kestrova";

  TKestrovaApplication(int& argc, char** argv);
  ~TKestrovaApplication() override;

  // The program's own command line, "kestrova [FOLDER]" with --help and --version, read before
  // the application is made, so that help needs no display.
  static kestrova::TCommandLine ReadCommandLine(int argc, const char* const* argv);
  // Until the application is made: where there is no display to open the window on, or Qt cannot
  // reach it, the program says so on standard error and ends with kNoDisplay, rather than have
  // Qt abort it.
  static void SayWhenThereIsNoDisplay();
  static constexpr int kNoDisplay = 1;

  // Shows the main window, opened at `folder` where one is given, and runs the event loop until it
  // closes.
  int Run(const std::optional<std::string>& folder = std::nullopt);
  // A message box with the title as caption, an error icon and an OK button.
  void ShowError(const QString& message);

 private:
  QTranslator qtTranslator_;
  std::optional<TFormSelectDir> formSelectDir_;
  std::optional<TFormAbout> formAbout_;
};
