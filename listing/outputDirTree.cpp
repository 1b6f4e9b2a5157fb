// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "outputDirTree.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "displayText.h"
#include "posixDirSource.h"

namespace kestrova {
namespace {

constexpr std::string_view kRule = "│";
constexpr std::string_view kFolderWord = "文件夹";
constexpr std::string_view kFolderColon = "：";

void AppendNumber(std::string& out, std::uint64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// One more, by the walk's thread alone: a load and a store, no locked instruction.
void Count(std::atomic<std::uint64_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at;
}

}  // namespace

TIndented Indented(std::string_view line) {
  const std::size_t width = kIndentLevel.size();
  std::size_t at = 0;
  while (line.size() - at >= width &&
         std::memcmp(line.data() + at, kIndentLevel.data(), width) == 0) {
    at += width;
  }
  return {at / width, line.substr(at)};
}

// Read for every line the pane is given, so by its first bytes alone: after the indent, an entry
// starts with its mark and then either a number in brackets or the folder word.
TLineForm FormOf(std::string_view line) {
  const auto [levels, rest] = Indented(line);
  TLineForm form{levels, TLineKind::kHeading};
  if (rest == kClosingLine) {
    form.kind = TLineKind::kClosing;
  } else if (rest.starts_with(kEntryMark)) {
    const std::string_view entry = rest.substr(kEntryMark.size());
    if (entry.starts_with(kFolderWord)) {
      form.kind = TLineKind::kFolder;
    } else if (entry.starts_with('(')) {
      form.kind = TLineKind::kFile;
    }
  }
  return form;
}

std::size_t NameStart(std::string_view line) {
  // The indent: a rule and two spaces for each level, then the entry's mark.
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
    } else if (line.substr(at).starts_with(kRule)) {
      at += kRule.size();
    } else {
      break;
    }
  }
  if (!line.substr(at).starts_with(kEntryMark)) return 0;
  at += kEntryMark.size();
  if (line.substr(at).starts_with('(')) {
    const std::size_t end = SkipDigits(line, at + 1);
    if (end > at + 1 && line.substr(end).starts_with(')')) return end + 1;
  } else if (line.substr(at).starts_with(kFolderWord)) {
    at += kFolderWord.size();
    const std::size_t end = SkipDigits(line, at);
    if (end > at && line.substr(end).starts_with(kFolderColon) &&
        line.substr(end + kFolderColon.size()).starts_with('[')) {
      return end + kFolderColon.size() + 1;
    }
  }
  return 0;
}

bool OutputDirTree(std::string_view path, std::string_view prefix, int padCount, TOutputSink& sink,
                   TDirSource& source, const TWalkScope& scope, TWalkCounts& counts) {
  const auto branch = source.Open(path, scope);
  if (!branch) return false;
  Count(counts.folders);

  // The walk keeps its own stack rather than recursing, so that no depth the file system allows
  // can exhaust the thread's stack. `line` always starts with the current level's indent, shared
  // by all levels (each level knows its length), so that a line deep in a tree is never copied to
  // be written: the entry is appended, the line written, and the entry cut off again.
  struct TLevel {
    std::size_t indentSize;
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
  };
  std::string line(prefix);
  line.append(padCount > 0 ? static_cast<std::size_t>(padCount) : 0, ' ');
  std::vector<TLevel> levels{{line.size()}};
  TDirEntry entry;
  // Asked once: with nothing excluded, a file costs no look at the scope.
  const bool excluding = scope.Excluding();

  while (!levels.empty()) {
    TLevel& level = levels.back();
    if (!branch->NextEntry(entry)) {
      line.append(kClosingLine);
      sink.AddLine(line);
      branch->LeaveFolder();
      levels.pop_back();
      if (!levels.empty()) line.resize(levels.back().indentSize);
      continue;
    }
    // Left out entirely: "." and "..", the folders the user keeps out of sight (.git, .cache), and
    // whatever the scope excludes.
    if (entry.isFolder ? !scope.Lists(entry.name, true)
                       : excluding && !scope.Lists(entry.name, false)) {
      continue;
    }
    line.append(kEntryMark);
    if (entry.isFolder) {
      ++level.folders;
      line.append(kFolderWord);
      AppendNumber(line, level.folders);
      line.append(kFolderColon).append("[");
      AppendDisplayText(line, entry.name);
      line.append("]");
      // Only the colour: a folder line keeps whichever style the last heading or file line set.
      sink.SetColor(clGreen);
      sink.AddLine(line);
      line.resize(level.indentSize);
      // The folder is `levels.size()` levels below the chosen one; past the scope's depth it
      // stands with nothing beneath it, never opened.
      if (scope.EntersAt(levels.size()) && branch->EnterFolder()) {
        Count(counts.folders);
        line.append(kIndentLevel);
        levels.push_back({line.size()});
      }
    } else {
      ++level.files;
      Count(counts.files);
      line.append("(");
      AppendNumber(line, level.files);
      line.append(")");
      AppendDisplayText(line, entry.name);
      sink.SetBold(false);
      sink.SetColor(clRed);
      sink.AddLine(line);
      line.resize(level.indentSize);
    }
  }
  return true;
}

bool OutputDirTree(std::string_view path, std::string_view prefix, int padCount, TOutputSink& sink,
                   TDirSource& source) {
  TWalkCounts uncounted;
  return OutputDirTree(path, prefix, padCount, sink, source, TWalkScope(), uncounted);
}

bool RunOutputCommand(std::string_view path, TOutputSink& sink, TStatusReceiver& status,
                      TDirSource& source, const TWalkScope& scope, TWalkCounts& counts) {
  status.SetStatusText(kStatusRunning);
  sink.Clear();
  sink.SetBold(true);
  sink.SetColor(clBlue);
  sink.AddLine(DisplayText(path));
  const bool listed = OutputDirTree(path, "", 0, sink, source, scope, counts);
  const int why = errno;
  status.SetStatusText(kStatusDone);
  errno = why;
  return listed;
}

bool RunOutputCommand(std::string_view path, TOutputSink& sink, TStatusReceiver& status,
                      TDirSource& source) {
  TWalkCounts uncounted;
  return RunOutputCommand(path, sink, status, source, TWalkScope(), uncounted);
}

bool RunOutputCommand(std::string_view path, TOutputSink& sink, TStatusReceiver& status) {
  TPosixDirSource source;
  return RunOutputCommand(path, sink, status, source);
}

}  // namespace kestrova
