// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "pathEncoding.h"

#include <cctype>
#include <cstddef>

#include "characterPolicy.h"

namespace kestrova::tree {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string FileUrl(std::string_view path) {
  std::string url = "file://";
  url.reserve(url.size() + path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte) || byte == '/') {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0x0F];
    }
  }
  return url;
}

std::optional<std::string> PathOfFileUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file:";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  if (url.starts_with("//")) {
    const std::size_t hostEnd = url.find('/', 2);
    if (hostEnd == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(2, hostEnd - 2);
    if (!host.empty() && host != "localhost") return std::nullopt;
    url.remove_prefix(hostEnd);
  }
  if (!url.starts_with('/')) return std::nullopt;
  const auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string path;
  path.reserve(url.size());
  for (std::size_t at = 0; at < url.size(); ++at) {
    const char c = url[at];
    if (c == '?' || c == '#' || c == '\0') return std::nullopt;
    if (c != '%') {
      path += c;
      continue;
    }
    if (at + 2 >= url.size()) return std::nullopt;
    const int high = hexValue(url[at + 1]);
    const int low = hexValue(url[at + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return path;
}

std::string PastableText(std::string_view path) { return ShellWord(path); }

}  // namespace kestrova::tree
