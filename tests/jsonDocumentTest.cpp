// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The listing as JSON, read back by Python's json module: the hostile tree is the very listing the
// walk writes, names recovered byte for byte, counts matching; what became of each folder not
// listed whole is said of the right folder, whether told as the walk goes or replayed from lines
// kept; and the document the window makes from a run's lines and notes is kestrova-list's.
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <thread>

#include "characterPolicy.h"
#include "documentSinks.h"
#include "hostileTree.h"
#include "jsonDocument.h"
#include "jsonOutline.h"
#include "outputDirTree.h"
#include "outputRun.h"
#include "posixDirSource.h"
#include "recordingSink.h"
#include "statusRecorder.h"
#include "testFs.h"
#include "withTestFs.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

// Hands every call on to two sinks.
class TTeeSink final : public TOutputSink {
 public:
  TTeeSink(TOutputSink& first, TOutputSink& second) : first_(first), second_(second) {}
  void Clear() override {
    first_.Clear();
    second_.Clear();
  }
  void SetBold(bool bold) override {
    first_.SetBold(bold);
    second_.SetBold(bold);
  }
  void SetColor(TColor color) override {
    first_.SetColor(color);
    second_.SetColor(color);
  }
  void AddLine(std::string_view text) override {
    first_.AddLine(text);
    second_.AddLine(text);
  }

 private:
  TOutputSink& first_;
  TOutputSink& second_;
};

std::vector<std::string> TextsOf(const std::vector<TRecordedLine>& lines) {
  std::vector<std::string> texts;
  for (const TRecordedLine& line : lines) texts.push_back(line.text);
  return texts;
}

std::size_t CountOf(const std::vector<std::string>& states, const std::string& state) {
  return static_cast<std::size_t>(std::count(states.begin(), states.end(), state));
}

struct TScopeCase {
  const char* name;
  std::vector<std::string> excluded;
  std::size_t maxDepth;  // 0: none
};

class JsonListingTest : public ::testing::TestWithParam<TScopeCase> {};

// The hostile tree, walked once into a recording sink and a JSON document together: Python reads
// the document, and the tree it reads, written out as the walk writes a tree, is the listing line
// for line. So every name comes back byte for byte (those that are not UTF-8 through "escaped"),
// in the walk's order, each folder's counts match its entries, and no folder is said to be what it
// is not. The document itself shows no character the listing escapes.
TEST_P(JsonListingTest, ReadsBackAsTheListing) {
  const TTempTree tree;
  BuildHostileTree(tree, "hostile");
  TWalkScope scope;
  for (const std::string& glob : GetParam().excluded) scope.Exclude(glob);
  if (GetParam().maxDepth != 0) scope.LimitDepth(GetParam().maxDepth);
  std::string json;
  TRecordingSink recorded;
  {
    TStringOutput out(json);
    TJsonDocument document(out, {.maxDepth = scope.MaxDepth()});
    TTeeSink both(recorded, document);
    TStatusRecorder status;
    TPosixDirSource source;
    TWalkCounts counts;
    ASSERT_TRUE(RunOutputCommand(tree.Path("hostile"), both, status, source, scope, counts));
    document.Finish();
  }

  const TJsonOutline outline = OutlineOfJson(tree, json);
  ASSERT_EQ(outline.python.status, 0) << outline.python.err;
  EXPECT_EQ(outline.lines, TextsOf(recorded.Lines()));
  EXPECT_EQ(outline.states.back(), "complete true");
  const std::size_t ends = CountOf(outline.states, "end whole");
  EXPECT_EQ(ends, CountOf(outline.states, "folder entered") + 1);
  // Links to folders listed elsewhere, and at the depth limit those cut off: nothing else.
  const std::size_t cutOff = CountOf(outline.states, "folder cutOff");
  const std::size_t folders = static_cast<std::size_t>(
      std::count_if(outline.states.begin(), outline.states.end(),
                    [](const std::string& state) { return state.starts_with("folder "); }));
  EXPECT_EQ(folders, CountOf(outline.states, "folder entered") + cutOff +
                         CountOf(outline.states, "folder alreadyListed"));
  EXPECT_EQ(cutOff > 0, GetParam().maxDepth != 0);
  std::istringstream lines(json);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(IsPlainText(line)) << line;
  EXPECT_NE(json.find("\"escaped\":\"bad\\\\x0Aname\\\\xFF\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, JsonListingTest,
    ::testing::Values(TScopeCase{"Whole", {}, 0},
                      TScopeCase{"ExcludedAndLimited", {"web*", "*.exe", "tosub"}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines as the walk writes them, and what the directory search said after how many of them.
struct TNotesCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<TFolderNote> notes;
  std::size_t maxDepth;
  std::vector<std::string> states;  // as the outline gives them
};

class JsonNotesTest : public ::testing::TestWithParam<TNotesCase> {};

// Each note is about the folder it names: the one whose line came last when it could not be
// opened, or when it was read in part and its entries follow; otherwise the folder whose entries
// were being listed. Told as the walk goes or replayed from the lines kept, the document is the
// same, byte for byte.
TEST_P(JsonNotesTest, SaysWhatBecameOfEachFolder) {
  std::string told;
  {
    TStringOutput out(told);
    TJsonDocument document(out, {.maxDepth = GetParam().maxDepth});
    auto note = GetParam().notes.begin();
    for (std::size_t line = 0; line <= GetParam().lines.size(); ++line) {
      for (; note != GetParam().notes.end() && note->afterLines == line; ++note) {
        document.Note(note->kind, note->error);
      }
      if (line < GetParam().lines.size()) document.AddLine(GetParam().lines[line]);
    }
    document.Finish();
  }
  std::string replayed;
  {
    TStringOutput out(replayed);
    TJsonDocument document(out, {.maxDepth = GetParam().maxDepth, .notes = GetParam().notes});
    for (const std::string& line : GetParam().lines) document.AddLine(line);
    document.Finish();
  }
  EXPECT_EQ(replayed, told);
  const TTempTree scratch;
  const TJsonOutline outline = OutlineOfJson(scratch, told);
  ASSERT_EQ(outline.python.status, 0) << outline.python.err << told;
  EXPECT_EQ(outline.states, GetParam().states) << told;
}

constexpr auto kNotOpened = TFolderNote::TKind::kNotOpened;
constexpr auto kReadInPart = TFolderNote::TKind::kReadInPart;
constexpr std::size_t kNoLimit = TWalkScope::kUnlimited;

INSTANTIATE_TEST_SUITE_P(
    Notes, JsonNotesTest,
    ::testing::Values(TNotesCase{"ChosenFolderNotOpened",
                                 {"/x"},
                                 {{kNotOpened, EACCES, 1}},
                                 kNoLimit,
                                 {"root notOpened:EACCES", "complete true"}},
                      TNotesCase{"ChosenFolderReadInPart",
                                 {"/x", "├(1)f", "└█"},
                                 {{kReadInPart, EIO, 1}},
                                 kNoLimit,
                                 {"root entered", "file -", "end readInPart:EIO", "complete true"}},
                      TNotesCase{"FolderNotOpened",
                                 {"/x", "├文件夹1：[a]", "├(1)f", "└█"},
                                 {{kNotOpened, EACCES, 2}},
                                 kNoLimit,
                                 {"root entered", "folder notOpened:EACCES", "file -", "end whole",
                                  "complete true"}},
                      TNotesCase{"FolderReadInPartAtOnce",
                                 {"/x", "├文件夹1：[a]", "│  ├(1)f", "│  └█", "└█"},
                                 {{kReadInPart, EIO, 2}},
                                 kNoLimit,
                                 {"root entered", "folder entered", "file -", "end readInPart:EIO",
                                  "end whole", "complete true"}},
                      TNotesCase{"FolderAboveReadInPartAfterALinkNotEntered",
                                 {"/x", "├文件夹1：[link]", "└█"},
                                 {{kReadInPart, EIO, 2}},
                                 kNoLimit,
                                 {"root entered", "folder alreadyListed", "end readInPart:EIO",
                                  "complete true"}},
                      TNotesCase{"FolderAboveReadInPartAfterOneNotOpened",
                                 {"/x", "├文件夹1：[a]", "├文件夹2：[b]", "│  └█", "└█"},
                                 {{kNotOpened, EACCES, 2}, {kReadInPart, EIO, 2}},
                                 kNoLimit,
                                 {"root entered", "folder notOpened:EACCES", "folder entered",
                                  "end whole", "end readInPart:EIO", "complete true"}},
                      TNotesCase{"CutOffAtTheDepth",
                                 {"/x", "├文件夹1：[a]", "│  ├文件夹1：[b]", "│  └█", "└█"},
                                 {},
                                 2,
                                 {"root entered", "folder entered", "folder cutOff", "end whole",
                                  "end whole", "complete true"}},
                      TNotesCase{"EndedEarly",
                                 {"/x", "├文件夹1：[a]", "│  ├文件夹1：[b]"},
                                 {},
                                 kNoLimit,
                                 {"root entered", "folder entered", "folder unfinished",
                                  "end unfinished", "end unfinished", "complete false"}},
                      TNotesCase{"ALineNoWalkWrites",
                                 {"/x", "├(1)f", "something else", "└█"},
                                 {},
                                 kNoLimit,
                                 {"root entered", "file -", "end unfinished", "complete false"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window keeps a run's lines and what its directory search said, and saves JSON from them; on
// a share whose folder fails part-way or at once, that is the file kestrova-list writes.
class JsonFromTheRunTest : public TWithTestFs<::testing::TestWithParam<std::size_t>> {};

TEST_P(JsonFromTheRunTest, IsTheFileKestrovaListWrites) {
  TTempTree tree;
  tree.Folder("sub");
  tree.Folder("sub/broken");
  for (int i = 0; i < 4; ++i) tree.File("sub/broken/f" + std::to_string(i));
  tree.File("sub/after");
  tree.File("file");
  const TTestFs fs(tree.Root(), TTestFsOptions().FailAfter("sub/broken", GetParam()));
  TOutputRun run(fs.MountPoint());
  TRecordingSink lines;
  TStatusRecorder status;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (TLineHandOff::TReplayed replayed;
       !replayed.finished && std::chrono::steady_clock::now() < deadline;) {
    replayed = run.Replay(lines, status, 2ms);
    if (!replayed.more) std::this_thread::sleep_for(1ms);
  }
  std::string saved;
  {
    TStringOutput out(saved);
    const auto document = MakeDocumentSink(TDocumentFormat::kJson, out,
                                           {.title = "", .folderNotes = run.FolderNotes()});
    for (const TRecordedLine& line : lines.Lines()) document->AddLine(line.text);
    document->Finish();
  }

  const TTempTree scratch;
  const TRun listed = RunCommand(scratch, KESTROVA_LIST, "--format=json '" + fs.MountPoint() + "'");
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(saved, listed.out);
  const TJsonOutline outline = OutlineOfJson(scratch, saved);
  ASSERT_EQ(outline.python.status, 0) << outline.python.err;
  const std::string broken = GetParam() == 0 ? "folder notOpened:EIO" : "end readInPart:EIO";
  EXPECT_EQ(CountOf(outline.states, broken), 1u) << saved;
  EXPECT_EQ(CountOf(outline.states, "end whole"), 2u);  // the chosen folder and sub
}

INSTANTIATE_TEST_SUITE_P(Failing, JsonFromTheRunTest, ::testing::Values(0, 2),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("AtOnce") : std::string("PartWay");
                         });

}  // namespace
}  // namespace kestrova::testing
