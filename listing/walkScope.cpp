// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "walkScope.h"

#include <fnmatch.h>
#include <limits.h>
#include <locale.h>

#include <cstring>

namespace kestrova {
namespace {

// fnmatch reads the characters of the calling thread's locale, and the walk and the read-ahead
// must agree whatever the program's locale is: names are matched as UTF-8 everywhere. Made once,
// kept for the process; without it, names are matched byte by byte.
locale_t Utf8Locale() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

}  // namespace

bool TWalkScope::Excluded(std::string_view name) const {
  // fnmatch takes a string ended by a NUL, which a name seen through a view may not have.
  char shortName[NAME_MAX + 1];
  std::string longName;
  const char* terminated = shortName;
  if (name.size() < sizeof shortName) {
    std::memcpy(shortName, name.data(), name.size());
    shortName[name.size()] = '\0';
  } else {
    longName = name;
    terminated = longName.c_str();
  }
  const locale_t utf8 = Utf8Locale();
  const locale_t before = utf8 != locale_t{} ? ::uselocale(utf8) : locale_t{};
  bool matched = false;
  for (const std::string& glob : globs_) {
    if (::fnmatch(glob.c_str(), terminated, 0) == 0) {
      matched = true;
      break;
    }
  }
  if (before != locale_t{}) ::uselocale(before);
  return matched;
}

}  // namespace kestrova
