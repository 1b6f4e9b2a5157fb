// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "countText.h"

#include <QLocale>

QString CountText(std::uint64_t number) {
  return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qulonglong>(number));
}
