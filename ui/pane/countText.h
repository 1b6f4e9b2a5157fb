// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QString>
#include <cstdint>

// A count as the program writes it, with its thousands grouped: "12,345".
QString CountText(std::uint64_t number);
