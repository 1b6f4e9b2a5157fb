// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <string>

namespace kestrova {

// Why the system refused, in Chinese as the window's every text is, for an error number: the
// usual reasons a file cannot be written in words of their own; any other as the system words it,
// with its number.
std::string SystemReason(int error);

}  // namespace kestrova
