// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Which lines the pane shows: folders read from the listing's lines, folds (checked against a
// plain model of what they hide), and the filter that keeps the matches with their folders.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "folderSpans.h"
#include "listingFilter.h"
#include "shownLines.h"

namespace {

// A listing as the walk writes it: a file, a folder not entered, nested folders, a wrapped-up end.
const std::vector<std::string> kListing = {
    "/tmp/ft",              // 0
    "├(1)h",                // 1
    "├文件夹1：[e]",        // 2: not entered, nothing under it
    "├文件夹2：[a]",        // 3
    "│  ├文件夹1：[b]",     // 4
    "│  │  ├文件夹1：[c]",  // 5
    "│  │  │  ├(1)g",       // 6
    "│  │  │  └█",          // 7
    "│  │  └█",             // 8
    "│  ├(1)f1",            // 9
    "│  ├文件夹2：[d]",     // 10
    "│  │  └█",             // 11
    "│  └█",                // 12
    "└█",                   // 13
};

struct TListing {
  TLineStore lines;
  TFolderSpans spans;
  void Add(const std::string& text) {
    lines.Append(text, {});
    spans.Add(text);
  }
  explicit TListing(const std::vector<std::string>& texts = kListing) {
    for (const std::string& text : texts) Add(text);
  }
};

TEST(FolderSpansTest, FoldersAreReadFromTheLines) {
  const TListing listing;
  struct TExpected {
    std::uint32_t line;
    std::uint32_t end;
    std::uint32_t parent;
  };
  const TExpected expected[] = {
      {0, 14, TFolderSpans::kNone}, {2, 3, 0}, {3, 13, 0}, {4, 9, 2}, {5, 8, 3}, {10, 12, 2}};
  const auto& spans = listing.spans.Spans();
  ASSERT_EQ(spans.size(), std::size(expected));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].line, expected[i].line) << i;
    EXPECT_EQ(spans[i].end, expected[i].end) << i;
    EXPECT_EQ(spans[i].parent, expected[i].parent) << i;
  }
  EXPECT_FALSE(listing.spans.Foldable(1));  // the folder not entered
  EXPECT_EQ(listing.spans.Holding(6), 4u);
  EXPECT_EQ(listing.spans.Holding(9), 2u);   // after b ended, in a
  EXPECT_EQ(listing.spans.Holding(2), 1u);   // its own line
  EXPECT_EQ(listing.spans.Holding(13), 0u);  // the heading's closing line
}

TEST(FolderSpansTest, AFolderStillBeingWrittenEndsWhereTheLinesDo) {
  TListing listing({kListing.begin(), kListing.begin() + 7});
  EXPECT_EQ(listing.spans.End(3), 7u);  // c, open
  listing.Add(kListing[7]);
  EXPECT_EQ(listing.spans.End(4), 8u);  // closed
  EXPECT_EQ(listing.spans.End(2), 8u);  // a, still open
}

// What the folds hide, worked out the plain way: every line under a folded folder's line.
std::vector<std::size_t> ShownByModel(const TFolderSpans& spans,
                                      const std::set<std::size_t>& folded) {
  std::vector<bool> hidden(spans.LineCount(), false);
  for (const std::size_t span : folded) {
    for (std::size_t line = spans.Spans()[span].line + 1; line < spans.End(span); ++line) {
      hidden[line] = true;
    }
  }
  std::vector<std::size_t> shown;
  for (std::size_t line = 0; line < hidden.size(); ++line) {
    if (!hidden[line]) shown.push_back(line);
  }
  return shown;
}

void ExpectShown(const TShownLines& shown, const std::vector<std::size_t>& expected,
                 std::size_t lineCount) {
  ASSERT_EQ(shown.Count(), expected.size());
  std::size_t index = 0;
  for (std::size_t line = 0; line < lineCount; ++line) {
    const bool isShown = index < expected.size() && expected[index] == line;
    EXPECT_EQ(shown.Shown(line), isShown) << line;
    if (isShown) {
      EXPECT_EQ(shown.LineAt(index), line);
      EXPECT_EQ(shown.IndexOf(line), index);
      EXPECT_EQ(shown.After(line),
                index + 1 < expected.size() ? std::optional(expected[index + 1]) : std::nullopt);
      EXPECT_EQ(shown.Before(line), index > 0 ? std::optional(expected[index - 1]) : std::nullopt);
      ++index;
    } else {
      EXPECT_EQ(shown.IndexOf(line), index - 1) << line;  // the shown line above it
    }
  }
}

TEST(ShownLinesTest, FoldsHideWhatTheirFoldersHold) {
  // A deeper tree, folded at random, many times over.
  std::vector<std::string> texts = {"/r"};
  std::mt19937 random(7);
  std::vector<std::string> indents = {""};
  for (int i = 0; i < 400; ++i) {
    const std::string indent = indents.back();
    const int pick = static_cast<int>(random() % 10);
    if (pick < 3) {
      texts.push_back(indent + "├文件夹1：[d" + std::to_string(i) + "]");
      if (pick < 2) indents.push_back(indent + "│  ");  // entered
    } else if (pick < 8 || indents.size() == 1) {
      texts.push_back(indent + "├(1)f" + std::to_string(i));
    } else {
      texts.push_back(indent + "└█");
      indents.pop_back();
    }
  }
  while (!indents.empty()) {
    texts.push_back(indents.back() + "└█");
    indents.pop_back();
  }
  const TListing listing(texts);
  TShownLines shown(listing.spans);
  std::set<std::size_t> folded;
  const std::size_t spans = listing.spans.Spans().size();
  for (int round = 0; round < 60; ++round) {
    const std::size_t span = random() % spans;
    const bool fold = !folded.contains(span);
    shown.SetFolded(span, fold);
    if (fold) {
      folded.insert(span);
    } else {
      folded.erase(span);
    }
    ExpectShown(shown, ShownByModel(listing.spans, folded), listing.lines.Count());
    if (HasFailure()) return;
  }
  // Revealing a line unfolds every folder around it, and no other.
  const std::size_t deep = listing.lines.Count() / 2;
  shown.Reveal(deep);
  EXPECT_TRUE(shown.Shown(deep));
  for (auto span = listing.spans.Holding(deep); span; span = listing.spans.Parent(*span)) {
    if (listing.spans.Spans()[*span].line != deep) folded.erase(*span);
  }
  ExpectShown(shown, ShownByModel(listing.spans, folded), listing.lines.Count());
}

TEST(ShownLinesTest, FoldingAllLeavesTheTopLevelAndKeepsInnerFolds) {
  const TListing listing;
  TShownLines shown(listing.spans);
  shown.SetAllFolded(true);
  ExpectShown(shown, {0, 1, 2, 3, 13}, 14);
  EXPECT_EQ(shown.HiddenUnder(3), 9u);
  EXPECT_EQ(shown.HiddenUnder(2), 0u);  // nothing under it
  // Unfolding a keeps b folded inside it.
  shown.SetFolded(2, false);
  ExpectShown(shown, {0, 1, 2, 3, 4, 9, 10, 12, 13}, 14);
  shown.SetAllFolded(false);
  EXPECT_TRUE(shown.All());
}

TEST(ShownLinesTest, AFoldedFolderStillBeingWrittenHidesTheLinesThatComeIntoIt) {
  TListing listing({kListing.begin(), kListing.begin() + 5});
  TShownLines shown(listing.spans);
  shown.SetFolded(2, true);  // a, open
  for (std::size_t line = 5; line < kListing.size(); ++line) {
    listing.Add(kListing[line]);
    shown.LinesAdded();
  }
  ExpectShown(shown, {0, 1, 2, 3, 13}, 14);
}

struct TFilterCase {
  const char* text;
  bool caseSensitive;
  std::vector<std::uint32_t> lines;
  std::size_t matches;
};

TEST(ListingFilterTest, KeepsMatchesWithTheirFolders) {
  std::vector<std::string> texts = kListing;
  texts[9] = "│  ├(1)Äpfel-äpfel-ÄPFEL";
  const TListing listing(texts);
  const TFilterCase cases[] = {
      {"g", false, {0, 3, 4, 5, 6}, 1},
      {"[", false, {0, 2, 3, 4, 5, 10}, 5},
      {"F", false, {0, 3, 9}, 4},  // "/tmp/ft", and the "f" of each "pfel"
      {"F", true, {0, 3, 9}, 1},
      {"äpfel", false, {0, 3, 9}, 3},  // by Qt's case rules
      {"ÄPFEL", true, {0, 3, 9}, 1},
      {"h├", false, {0}, 0},  // across two lines is no match
      {"█", false, {0, 3, 4, 5, 7, 8, 10, 11, 12, 13}, 5},
  };
  for (const TFilterCase& c : cases) {
    TListingFilter filter(listing.lines, listing.spans, QString::fromUtf8(c.text), c.caseSensitive);
    while (filter.Step(3)) {
    }
    EXPECT_EQ(filter.Lines(), c.lines) << c.text;
    EXPECT_EQ(filter.Matches(), c.matches) << c.text;
  }
}

TEST(ListingFilterTest, GoesOnWithLinesAddedAfterIt) {
  TListing listing({kListing.begin(), kListing.begin() + 3});
  TListingFilter filter(listing.lines, listing.spans, QStringLiteral("g"), false);
  EXPECT_FALSE(filter.Step(1 << 20));
  for (std::size_t line = 3; line < kListing.size(); ++line) listing.Add(kListing[line]);
  while (filter.Step(1 << 20)) {
  }
  EXPECT_EQ(filter.Lines(), (std::vector<std::uint32_t>{0, 3, 4, 5, 6}));
}

}  // namespace
