// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "listingWriter.h"

#include <sys/mman.h>

#include <cstdint>

#include "documentSinks.h"
#include "utf8Text.h"

namespace {

using kestrova::TByteCounter;
using kestrova::TByteOutput;
using kestrova::TMemoryOutput;

// Calls `visit(line, part)` for each line of the range with the UTF-8 bytes of it that the range
// covers; only the first and the last line need their columns turned into bytes.
template <typename F>
void ForEachPart(const TLineView& lines, const TTextRange& range, F&& visit) {
  if (range.IsEmpty()) return;
  const std::size_t first = range.from.line;
  const std::size_t last = range.to.line;
  lines.ForEachText(first, last + 1, [&](std::size_t line, std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    if (line == first)
      start = ByteOffsetOfColumn(text, static_cast<std::size_t>(range.from.column));
    if (line == last) end = ByteOffsetOfColumn(text, static_cast<std::size_t>(range.to.column));
    visit(line, text.substr(start, end > start ? end - start : 0));
  });
}

// The parts of the range into a document, each in its line's attributes.
// Attributes are set only where they change, as the walk sets them: most lines share their
// neighbour's.
void Replay(const TLineView& lines, const TTextRange& range, kestrova::TDocumentSink& document) {
  const TLineView::TAttributes* current = nullptr;
  ForEachPart(lines, range, [&](std::size_t line, std::string_view part) {
    const TLineView::TAttributes& attributes = lines.Attributes(line);
    if (current != &attributes) {
      document.SetColor(attributes.color);
      document.SetBold(attributes.bold);
      current = &attributes;
    }
    document.AddLine(part);
  });
  document.Finish();
}

void PutText(const TLineView& lines, const TTextRange& range, TByteOutput& out) {
  kestrova::TTextDocument text(out, kestrova::TTextDocument::TLineEnds::kBetweenLines);
  Replay(lines, range, text);
}

// Hard spaces, as a paste goes to word processors, which fold runs of spaces whatever the style
// says; the saved page keeps plain ones.
void PutHtml(const TLineView& lines, const TTextRange& range, TByteOutput& out) {
  kestrova::THtmlDocument html(out, {}, kestrova::THtmlDocument::TSpaces::kHard);
  Replay(lines, range, html);
}

// A buffer for a paste of up to gigabytes. Most of the time of filling it goes into the kernel
// handing out its pages one 4 KiB fault at a time; asking for huge pages makes that 512 times
// fewer faults where the kernel has them to give.
QByteArray PasteBuffer(std::size_t size) {
  QByteArray buffer(static_cast<qsizetype>(size), Qt::Uninitialized);
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  return buffer;
}

// What `put` writes, in one buffer of its size.
template <typename F>
QByteArray Filled(std::size_t size, F&& put) {
  QByteArray bytes = PasteBuffer(size);
  TMemoryOutput out(bytes.data(), size);
  put(out);
  out.Flush();
  return bytes;
}

}  // namespace

QByteArray ListingText(const TLineView& lines, const TTextRange& range) {
  std::size_t size = 0;
  ForEachPart(lines, range, [&](std::size_t, std::string_view part) { size += part.size() + 1; });
  if (size == 0) return {};
  return Filled(size - 1, [&](TByteOutput& out) { PutText(lines, range, out); });
}

std::size_t ListingHtmlSize(const TLineView& lines, const TTextRange& range) {
  TByteCounter counter;
  PutHtml(lines, range, counter);
  return counter.Count();
}

QByteArray ListingHtml(const TLineView& lines, const TTextRange& range, std::size_t size) {
  return Filled(size, [&](TByteOutput& out) { PutHtml(lines, range, out); });
}

QByteArray ListingHtml(const TLineView& lines, const TTextRange& range) {
  return ListingHtml(lines, range, ListingHtmlSize(lines, range));
}
