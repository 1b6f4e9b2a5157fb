// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "jsonDocument.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "characterPolicy.h"
#include "outputDirTree.h"

namespace kestrova {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Text the listing shows as it is, with no backslash: well-formed UTF-8 with no control. Inside a
// JSON string only its quotation marks need escaping.
void PutPlain(TByteOutput& out, std::string_view plain) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] != '"') continue;
    out.Put(plain.substr(run, i - run));
    out.Put("\\\"");
    run = i + 1;
  }
  out.Put(plain.substr(run));
}

void PutUnit(TByteOutput& out, char32_t unit) {
  const char escape[] = {'\\',
                         'u',
                         kHexDigits[(unit >> 12) & 15],
                         kHexDigits[(unit >> 8) & 15],
                         kHexDigits[(unit >> 4) & 15],
                         kHexDigits[unit & 15]};
  out.Put(std::string_view(escape, sizeof escape));
}

// A character as a JSON escape: a pair of surrogates past the Basic Multilingual Plane.
void PutEscapedChar(TByteOutput& out, char32_t c) {
  if (c > 0xFFFF) {
    PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
    PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    PutUnit(out, c);
  }
}

// A name as the listing shows it (AppendEscaped's display style), written as the inside of a JSON
// string of the name's own characters. What the listing shows as it is stays as it is; its "\\"
// is a backslash; a run of \xHH escapes is the name's bytes, read as UTF-8 by the one decoder:
// each character the listing escapes becomes a JSON escape, and each byte that is not UTF-8 the
// escape of U+FFFD. False when there was such a byte.
bool PutNameChars(TByteOutput& out, std::string_view shown) {
  bool utf8 = true;
  std::string bytes;
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t backslash = std::min(shown.find('\\', at), shown.size());
    PutPlain(out, shown.substr(at, backslash - at));
    at = backslash;
    if (at == shown.size()) break;
    if (shown.substr(at).starts_with("\\\\")) {
      out.Put("\\\\");
      at += 2;
      continue;
    }
    bytes.clear();
    while (at + 4 <= shown.size() && shown[at] == '\\' && shown[at + 1] == 'x' &&
           HexValue(shown[at + 2]) >= 0 && HexValue(shown[at + 3]) >= 0) {
      bytes += static_cast<char>(HexValue(shown[at + 2]) << 4 | HexValue(shown[at + 3]));
      at += 4;
    }
    if (bytes.empty()) {
      // No escape the listing writes: the backslash is taken as itself.
      out.Put("\\\\");
      ++at;
      continue;
    }
    for (std::size_t i = 0; i < bytes.size();) {
      const TUtf8Char c = DecodeUtf8(bytes, i);
      if (c.length == 0) {
        PutUnit(out, 0xFFFD);
        utf8 = false;
        ++i;
      } else {
        PutEscapedChar(out, c.codePoint);
        i += c.length;
      }
    }
  }
  return utf8;
}

// Shown text, which holds no control, as the inside of a JSON string.
void PutShown(TByteOutput& out, std::string_view shown) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '"' && shown[i] != '\\') continue;
    out.Put(shown.substr(run, i - run));
    out.Put('\\');
    run = i;
  }
  out.Put(shown.substr(run));
}

}  // namespace

TJsonDocument::TJsonDocument(TByteOutput& out, TOptions options)
    : out_(out), maxDepth_(options.maxDepth), notes_(std::move(options.notes)) {}

void TJsonDocument::AddLine(std::string_view text) {
  TakeNotesSoFar();
  ++lines_;
  if (broken_) return;
  if (lines_ == 1) return Start(text);
  if (ended_) {
    broken_ = true;
    return;
  }
  const auto [level, rest] = Indented(text);
  // The folder whose line came last was entered exactly when this line is one of its entries.
  if (pending_) Resolve(level == open_.size(), open_.empty() ? "unfinished" : "alreadyListed");
  if (open_.empty() || level + 1 != open_.size()) {
    broken_ = true;
    return;
  }
  if (rest == kClosingLine) {
    const int partError = open_.back().partError;
    Close(partError != 0 ? "readInPart" : "whole", partError);
    ended_ = open_.empty();
    return;
  }
  if (!Entry(rest)) broken_ = true;
}

void TJsonDocument::Note(TFolderNote::TKind kind, int error) { Take({kind, error, lines_}); }

void TJsonDocument::Finish() {
  TakeNotesSoFar();
  if (lines_ == 0) {
    out_.Put("{\"format\":\"kestrova-list\",\"version\":1,\"root\":null,\"complete\":false}\n");
    return;
  }
  // Complete when the chosen folder's listing came to its end, or the folder could not be read.
  const bool complete = !broken_ && (ended_ || (pending_ && open_.empty() && pendingNotOpened_));
  if (pending_) Resolve(false, "unfinished");
  while (!open_.empty()) Close("unfinished", 0);
  out_.Put(complete ? ",\"complete\":true}\n" : ",\"complete\":false}\n");
}

void TJsonDocument::Take(const TFolderNote& note) {
  if (broken_ || ended_) return;
  if (note.kind == TFolderNote::TKind::kNotOpened) {
    if (pending_) pendingNotOpened_ = note.error;
  } else if (pending_) {
    // The folder whose line came last, if its entries follow; otherwise the one it is in.
    pendingReadInPart_ = note.error;
  } else if (!open_.empty()) {
    open_.back().partError = note.error;
  }
}

void TJsonDocument::TakeNotesSoFar() {
  while (nextNote_ < notes_.size() && notes_[nextNote_].afterLines <= lines_) {
    Take(notes_[nextNote_++]);
  }
}

void TJsonDocument::Start(std::string_view heading) {
  out_.Put("{\"format\":\"kestrova-list\",\"version\":1,");
  if (maxDepth_ != TWalkScope::kUnlimited) {
    out_.Put("\"maxDepth\":");
    PutCount(maxDepth_);
    out_.Put(',');
  }
  out_.Put("\"root\":{\"type\":\"folder\",");
  PutName(heading);
  pending_ = true;
}

bool TJsonDocument::Entry(std::string_view rest) {
  if (!rest.starts_with(kEntryMark)) return false;
  const std::size_t nameStart = NameStart(rest);
  if (nameStart == 0) return false;
  const bool folder = rest[kEntryMark.size()] != '(';
  if (folder && !rest.ends_with(']')) return false;
  const std::string_view name = rest.substr(nameStart, rest.size() - nameStart - (folder ? 1 : 0));

  TOpenFolder& in = open_.back();
  out_.Put(in.empty ? "\n" : ",\n");
  in.empty = false;
  if (folder) {
    ++in.folders;
    out_.Put("{\"type\":\"folder\",");
    PutName(name);
    pending_ = true;
  } else {
    ++in.files;
    out_.Put("{\"type\":\"file\",");
    PutName(name);
    out_.Put('}');
  }
  return true;
}

// Says what became of the folder whose line came last: its entries follow, or it stands with
// nothing beneath it, for what reason was said of it, or else `otherwise`.
void TJsonDocument::Resolve(bool entered, std::string_view otherwise) {
  pending_ = false;
  const std::optional<int> notOpened = std::exchange(pendingNotOpened_, std::nullopt);
  const std::optional<int> readInPart = std::exchange(pendingReadInPart_, std::nullopt);
  if (entered) {
    out_.Put(",\"entries\":[");
    open_.push_back({});
    if (readInPart) open_.back().partError = *readInPart;
    return;
  }
  if (notOpened) {
    PutStatus("notOpened", *notOpened);
  } else if (!open_.empty() && open_.size() >= maxDepth_) {
    PutStatus("cutOff", 0);
  } else {
    PutStatus(otherwise, 0);
  }
  out_.Put('}');
  if (readInPart && !open_.empty()) open_.back().partError = *readInPart;
}

void TJsonDocument::Close(std::string_view status, int error) {
  const TOpenFolder& folder = open_.back();
  out_.Put(folder.empty ? "]" : "\n]");
  out_.Put(",\"folders\":");
  PutCount(folder.folders);
  out_.Put(",\"files\":");
  PutCount(folder.files);
  PutStatus(status, error);
  out_.Put('}');
  open_.pop_back();
}

void TJsonDocument::PutName(std::string_view shown) {
  out_.Put("\"name\":\"");
  const bool utf8 = PutNameChars(out_, shown);
  out_.Put('"');
  if (utf8) return;
  out_.Put(",\"escaped\":\"");
  PutShown(out_, shown);
  out_.Put('"');
}

void TJsonDocument::PutStatus(std::string_view status, int error) {
  out_.Put(",\"status\":\"");
  out_.Put(status);
  out_.Put('"');
  if (error == 0) return;
  out_.Put(",\"error\":\"");
  if (const char* name = ::strerrorname_np(error)) {
    out_.Put(name);
  } else {
    PutCount(static_cast<std::uint64_t>(error));
  }
  out_.Put('"');
}

void TJsonDocument::PutCount(std::uint64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out_.Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace kestrova
