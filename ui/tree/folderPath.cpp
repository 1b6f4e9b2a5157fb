// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "folderPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace kestrova::tree {

std::string LexicallyNormal(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  if (parts.empty()) return "/";
  std::string normal;
  for (const std::string_view part : parts) {
    normal += '/';
    normal += part;
  }
  return normal;
}

std::string AbsolutePath(std::string_view path, std::string_view base) {
  if (path.starts_with('/')) return LexicallyNormal(path);
  std::string joined(base);
  joined += '/';
  joined += path;
  return LexicallyNormal(joined);
}

std::optional<std::vector<std::string>> NamesBelow(std::string_view from, std::string_view to) {
  std::string_view rest;
  if (from == "/") {
    rest = to.substr(1);
  } else if (to.size() > from.size() && to.starts_with(from) && to[from.size()] == '/') {
    rest = to.substr(from.size() + 1);
  } else {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    names.emplace_back(rest.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

std::string CurrentFolder(const std::string& pwd) {
  struct stat named, current;
  if (pwd.starts_with('/') && ::stat(pwd.c_str(), &named) == 0 && ::stat(".", &current) == 0 &&
      named.st_dev == current.st_dev && named.st_ino == current.st_ino) {
    return LexicallyNormal(pwd);
  }
  const std::unique_ptr<char, decltype(&::free)> own(::getcwd(nullptr, 0), &::free);
  return own ? std::string(own.get()) : std::string();
}

}  // namespace kestrova::tree
