// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The pane's lines saved to a file: the very file kestrova-list writes for the same folder, and
// nothing lost when the disk fills, the folder goes, the file system is read-only or the save is
// stopped; also while the store goes on changing on another thread.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <thread>

#include "displayText.h"
#include "documentSave.h"
#include "hostileTree.h"
#include "outputDirTree.h"
#include "runCommand.h"
#include "statusRecorder.h"
#include "tempTree.h"

namespace kestrova::testing {
namespace {

// Fills a line store, as the pane does.
class TStoreSink final : public TOutputSink {
 public:
  explicit TStoreSink(TLineStore& store) : store_(store) {}
  void Clear() override { store_.Clear(); }
  void SetBold(bool bold) override { current_.bold = bold; }
  void SetColor(TColor color) override { current_.color = color; }
  void AddLine(std::string_view text) override { store_.Append(text, current_); }

 private:
  TLineStore& store_;
  TLineStore::TAttributes current_;
};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TSaveResult Save(const TLineView& lines, const std::string& path, TDocumentFormat format,
                 std::stop_token stop = {}) {
  std::atomic<std::size_t> written = 0;
  const TSaveResult result = SaveLines(lines, {path, format, "title"}, stop, written);
  if (result.end == TSaveResult::TEnd::kSaved) {
    EXPECT_EQ(written.load(), lines.Count());
  }
  return result;
}

// A small tmpfs, unmounted when the test ends; none where mounting is refused.
class TTmpfs {
 public:
  TTmpfs(const std::string& at, const std::string& size) : at_(at) {
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~TTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() const {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

class DocumentSaveTest : public ::testing::TestWithParam<TDocumentFormat> {};

// The window's saved file and kestrova-list's output are one and the same, byte for byte.
TEST_P(DocumentSaveTest, SavesTheFileKestrovaListWrites) {
  const TTempTree tree;
  BuildHostileTree(tree, "hostile");
  TLineStore store;
  TStoreSink sink(store);
  TStatusRecorder status;
  RunOutputCommand(tree.Path("hostile"), sink, status);
  const std::string format(DocumentExtension(GetParam()) == "txt" ? "text"
                                                                  : DocumentExtension(GetParam()));
  const TRun listed =
      RunCommand(tree, KESTROVA_LIST, "--format=" + format + " '" + tree.Path("hostile") + "'");
  ASSERT_EQ(listed.status, 0) << listed.err;

  std::atomic<std::size_t> written = 0;
  const TSaveResult saved = SaveLines(
      store, {tree.Path("saved"), GetParam(), DisplayText(tree.Path("hostile"))}, {}, written);
  ASSERT_EQ(saved.end, TSaveResult::TEnd::kSaved) << saved.error;
  EXPECT_EQ(ReadAll(tree.Path("saved")), listed.out);
  EXPECT_EQ(written.load(), store.Count());
}

INSTANTIATE_TEST_SUITE_P(Formats, DocumentSaveTest,
                         ::testing::Values(TDocumentFormat::kText, TDocumentFormat::kHtml,
                                           TDocumentFormat::kRtf),
                         [](const auto& info) {
                           return std::string(DocumentExtension(info.param));
                         });

struct TFailure {
  const char* name;
  int error;
};

class SaveFailureTest : public ::testing::TestWithParam<TFailure> {};

// Whatever stops the save part-way, the file that was there keeps every byte, and nothing else is
// left beside it.
TEST_P(SaveFailureTest, LeavesTheExistingFileUntouched) {
  const TTempTree tree;
  tree.Folder("disk");
  const TTmpfs disk(tree.Path("disk"), "256k");
  if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (not root?)";
  const std::string kept = "the listing saved before\n";
  std::ofstream(tree.Path("disk/listing.html")) << kept;
  ::chmod(tree.Path("disk/listing.html").c_str(), 0640);

  TLineStore store;  // about 1.5 MB, more than the disk holds
  for (int i = 0; i < 50'000; ++i) store.Append("│  ├(12345)file-" + std::to_string(i), {});
  std::string target = tree.Path("disk/listing.html");
  std::stop_source stop;
  const int error = GetParam().error;
  if (error == EROFS) {
    ASSERT_TRUE(disk.MakeReadOnly());
  }
  if (error == ENOENT) target = tree.Path("disk/gone/listing.html");
  if (error == 0) stop.request_stop();

  const TSaveResult result = Save(store, target, TDocumentFormat::kHtml, stop.get_token());
  EXPECT_EQ(result.end, error == 0 ? TSaveResult::TEnd::kStopped : TSaveResult::TEnd::kFailed);
  EXPECT_EQ(result.error, error);
  EXPECT_EQ(ReadAll(tree.Path("disk/listing.html")), kept);
  EXPECT_EQ(FilesIn(tree.Path("disk")), std::vector<std::string>{"listing.html"});
}

INSTANTIATE_TEST_SUITE_P(Failures, SaveFailureTest,
                         ::testing::Values(TFailure{"disk_full", ENOSPC},
                                           TFailure{"folder_gone", ENOENT},
                                           TFailure{"read_only", EROFS}, TFailure{"stopped", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file saved over another keeps that one's permissions; a link to a file has the file it leads
// to replaced, and stays a link.
TEST(DocumentSaveTest, ReplacesInPlaceKeepingModeAndLinks) {
  const TTempTree tree;
  TLineStore store;
  store.Append("new", {});
  std::ofstream(tree.Path("old.txt")) << "old";
  ::chmod(tree.Path("old.txt").c_str(), 0604);
  tree.Link("old.txt", "link.txt");

  ASSERT_EQ(Save(store, tree.Path("link.txt"), TDocumentFormat::kText).end,
            TSaveResult::TEnd::kSaved);
  EXPECT_EQ(ReadAll(tree.Path("old.txt")), "new\n");
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("link.txt")));
  struct stat status {};
  ASSERT_EQ(::stat(tree.Path("old.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  EXPECT_EQ(FilesIn(tree.Root()), (std::vector<std::string>{"link.txt", "old.txt"}));
}

// The save reads a snapshot on its own thread while the store is appended to and cleared on this
// one, as the pane does when a new listing starts: the file holds the snapshot's lines alone.
TEST(DocumentSaveTest, ASnapshotSavesWhileTheStoreGoesOn) {
  const TTempTree tree;
  TLineStore store;
  std::string expected;
  for (int i = 0; i < 200'000; ++i) {
    const std::string line = "line " + std::to_string(i);
    store.Append(line, {clRed, i % 3 == 0});
    expected += line + "\n";
  }
  const TLineSnapshot snapshot = store.Snapshot(0, store.Count());
  std::atomic<std::size_t> written = 0;
  TSaveResult result;
  std::thread saver([&] {
    result = SaveLines(snapshot, {tree.Path("saved.txt"), TDocumentFormat::kText, ""}, {}, written);
  });
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100'000; ++i) store.Append("other " + std::to_string(i), {clBlue, false});
    store.Clear();
  }
  saver.join();
  ASSERT_EQ(result.end, TSaveResult::TEnd::kSaved) << result.error;
  EXPECT_EQ(ReadAll(tree.Path("saved.txt")), expected);
}

}  // namespace
}  // namespace kestrova::testing
