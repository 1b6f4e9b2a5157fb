// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "kestrovaApplication.h"
#include "posixDirSource.h"

int main(int argc, char** argv) {
  const kestrova::TCommandLine commandLine = TKestrovaApplication::ReadCommandLine(argc, argv);
  if (commandLine.exitStatus) return *commandLine.exitStatus;
  TKestrovaApplication::SayWhenThereIsNoDisplay();
  kestrova::RaiseOpenFileLimit();
  // Qt's own options are not the program's: Qt is given none of them.
  int qtArgc = 1;
  TKestrovaApplication application(qtArgc, argv);
  return application.Run(commandLine.path);
}
