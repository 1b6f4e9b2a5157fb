// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "kestrovaApplication.h"

#include <unistd.h>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>

#include "byteOutput.h"
#include "errorDisplay.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: kestrova [FOLDER]\n"
    "Open the window that writes the contents of a folder, and of every folder below it,\n"
    "as a coloured tree.\n"
    "\n"
    "With FOLDER, the folder tree opens at it, selected and ready to be listed. A relative\n"
    "FOLDER is taken from the current folder; links in it are kept as they are. When FOLDER\n"
    "is not a folder, the window starts as without it and its status bar says so.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version, copyright and licence, and exit\n"
    "  --          end of options: what follows is FOLDER, even if it begins with '-'\n"
    "\n"
    "Exit status: 0 when the window was closed; 1 when there is no display to open it on;\n"
    "2 when the command line is wrong.\n"
    "The manual: man kestrova.\n";

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Said on standard error as it stands: the process ends straight after.
void SayAndEnd(std::string_view message) {
  try {
    kestrova::TFdOutput::WriteAll(STDERR_FILENO, message);
  } catch (...) {
  }
  std::_Exit(TKestrovaApplication::kNoDisplay);
}

QtMessageHandler qtHandler = nullptr;
bool handlerInstalled = false;

// Qt ends the process with abort() when no platform plugin can be set up, that is when it cannot
// reach a display; its other messages go on as they were.
void StartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (qtHandler != nullptr) qtHandler(type, context, message);
    return;
  }
  std::string said = "kestrova: cannot open the window: no display could be reached";
  if (Set("WAYLAND_DISPLAY"))
    said += std::string(" (WAYLAND_DISPLAY=") + std::getenv("WAYLAND_DISPLAY") + ")";
  if (Set("DISPLAY")) said += std::string(" (DISPLAY=") + std::getenv("DISPLAY") + ")";
  if (Set("QT_QPA_PLATFORM")) {
    said += std::string(" (QT_QPA_PLATFORM=") + std::getenv("QT_QPA_PLATFORM") + ")";
  }
  SayAndEnd(said + "\n");
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/" KESTROVA_APP_ID ".png").arg(size),
                 QSize(size, size));
  }
  return icon;
}

}  // namespace

void TKestrovaApplication::SayWhenThereIsNoDisplay() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
    SayAndEnd(
        "kestrova: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
  }
  qtHandler = qInstallMessageHandler(StartUpMessage);
  handlerInstalled = true;
}

TKestrovaApplication::TKestrovaApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The display is open: Qt's messages go where they went.
  if (std::exchange(handlerInstalled, false)) qInstallMessageHandler(qtHandler);
  setApplicationName(QString::fromUtf8(kTitle));
  setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
  setDesktopFileName(QStringLiteral(KESTROVA_APP_ID));
  setWindowIcon(ApplicationIcon());
  // Qt's own texts (message box buttons, the path field's context menu) in Chinese like the rest
  // of the window, whatever the desktop's language. Without the translations installed they stay
  // in English, and nothing else changes.
  if (qtTranslator_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtTranslator_);
  }
  // The platform's sans serif at 8 points; fontconfig falls back to the CJK font for Chinese.
  setFont(QFont(QStringLiteral("Sans Serif"), 8));
  InstallErrorDisplay([this](const QString& message) { ShowError(message); });

  formSelectDir_.emplace();
  FormSelectDir = &*formSelectDir_;
  formAbout_.emplace();
  FormAbout = &*formAbout_;
}

TKestrovaApplication::~TKestrovaApplication() {
  InstallErrorDisplay(nullptr);
  FormAbout = nullptr;
  FormSelectDir = nullptr;
}

kestrova::TCommandLine TKestrovaApplication::ReadCommandLine(int argc, const char* const* argv) {
  const kestrova::TCommandLineForm form{.program = "kestrova",
                                        .usage = kUsage,
                                        .onePath = "only one FOLDER can be opened",
                                        .ownOption = nullptr};
  return kestrova::ParseCommandLine(argc, argv, form, std::cout, std::cerr);
}

int TKestrovaApplication::Run(const std::optional<std::string>& folder) {
  FormSelectDir->show();
  if (folder) FormSelectDir->OpenFolder(*folder);
  return exec();
}

void TKestrovaApplication::ShowError(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kTitle), ErrorDisplayText(message),
                  QMessageBox::Ok, activeWindow());
  // A message names folders and files: a name is shown as it is, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
