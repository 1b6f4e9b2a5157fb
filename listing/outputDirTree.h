// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dirSource.h"
#include "outputSink.h"

namespace kestrova {

inline constexpr std::string_view kStatusRunning = "正在输出...";
inline constexpr std::string_view kStatusDone = "输出完成！";

// Whatever shows the user the command's progress.
class TStatusReceiver {
 public:
  virtual ~TStatusReceiver() = default;
  virtual void SetStatusText(std::string_view text) = 0;
};

// What a walk has listed so far, kept up to date as it goes: the walk's thread writes it, any
// thread may read it meanwhile.
struct TWalkCounts {
  std::atomic<std::uint64_t> folders = 0;  // entered, the chosen one included
  std::atomic<std::uint64_t> files = 0;    // listed
};

// Writes the tree listing of the folder `path` into `sink`: one line per entry that `scope` lists,
// in the order the search yields them, each folder's contents indented under its line and ended
// by a closing line. A folder the walk does not enter (beyond the scope's depth, or one the search
// does not open) stands with nothing beneath it. Every line starts with `prefix` and `padCount`
// spaces. False, with nothing written, when `path` names no folder that can be searched. A failing
// AddLine ends the walk at once and propagates, with every folder it opened closed.
bool OutputDirTree(std::string_view path, std::string_view prefix, int padCount, TOutputSink& sink,
                   TDirSource& source, const TWalkScope& scope, TWalkCounts& counts);
// Every entry but the folders kept out of sight, uncounted.
bool OutputDirTree(std::string_view path, std::string_view prefix, int padCount, TOutputSink& sink,
                   TDirSource& source);

// The forms of the walk's lines: a level of indent (a rule and two spaces), the mark that starts
// an entry, and the closing line after the indent.
inline constexpr std::string_view kIndentLevel = "│  ";
inline constexpr std::string_view kEntryMark = "├";
inline constexpr std::string_view kClosingLine = "└█";

// A line the walk wrote with no prefix, read back: its levels of indent, and what follows them.
struct TIndented {
  std::size_t levels = 0;
  std::string_view rest;
};
TIndented Indented(std::string_view line);

// What a line the walk wrote with no prefix is: the heading, which names the folder listed (or a
// line of no form the walk writes), an entry for a file or for a folder, or a closing line.
enum class TLineKind { kHeading, kFile, kFolder, kClosing };
struct TLineForm {
  std::size_t levels = 0;
  TLineKind kind = TLineKind::kHeading;
};
TLineForm FormOf(std::string_view line);

// Where the entry's name starts in a line the walk wrote with no prefix: the byte just after
// "├(N)" or "├文件夹N：["; 0 in a line that names no entry (the heading, a closing line).
std::size_t NameStart(std::string_view line);

// The Output command: status "正在输出...", a cleared sink, the path as a bold blue heading, the
// walk, status "输出完成！". Returns the walk's result; when it is false, errno tells why the
// folder could not be listed.
bool RunOutputCommand(std::string_view path, TOutputSink& sink, TStatusReceiver& status,
                      TDirSource& source, const TWalkScope& scope, TWalkCounts& counts);
bool RunOutputCommand(std::string_view path, TOutputSink& sink, TStatusReceiver& status,
                      TDirSource& source);
bool RunOutputCommand(std::string_view path, TOutputSink& sink, TStatusReceiver& status);

}  // namespace kestrova
