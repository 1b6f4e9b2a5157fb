// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "outputRun.h"

#include <cerrno>
#include <new>
#include <thread>

#include "outputDirTree.h"
#include "posixDirSource.h"

namespace kestrova {
namespace {

// Counts the folders the walk enters, for the starter's progress report.
class TCountingBranch final : public TDirBranch {
 public:
  TCountingBranch(std::unique_ptr<TDirBranch> branch, std::atomic<std::uint64_t>& entered)
      : branch_(std::move(branch)), entered_(entered) {
    entered_.fetch_add(1, std::memory_order_relaxed);
  }

  bool NextEntry(TDirEntry& entry) override { return branch_->NextEntry(entry); }
  bool EnterFolder() override {
    if (!branch_->EnterFolder()) return false;
    entered_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  void LeaveFolder() override { branch_->LeaveFolder(); }

 private:
  std::unique_ptr<TDirBranch> branch_;
  std::atomic<std::uint64_t>& entered_;
};

class TCountingSource final : public TDirSource {
 public:
  TCountingSource(TDirSource& source, std::atomic<std::uint64_t>& entered)
      : source_(source), entered_(entered) {}

  std::unique_ptr<TDirBranch> Open(std::string_view path) override {
    auto branch = source_.Open(path);
    if (!branch) return nullptr;
    return std::make_unique<TCountingBranch>(std::move(branch), entered_);
  }

 private:
  TDirSource& source_;
  std::atomic<std::uint64_t>& entered_;
};

}  // namespace

struct TOutputRun::TShared {
  TLineHandOff handOff;
  std::atomic<std::uint64_t> foldersEntered = 0;
  std::atomic<std::uint64_t> foldersReadInPart = 0;
  std::atomic<std::uint64_t> foldersNotOpened = 0;
  std::atomic<int> chosenFolderError = 0;
  std::atomic<bool> outOfMemory = false;
  std::atomic<bool> ended = false;
};

TOutputRun::TOutputRun(std::string path, TMakeSource makeSource)
    : shared_(std::make_shared<TShared>()) {
  std::thread([shared = shared_, path = std::move(path), makeSource = std::move(makeSource)] {
    try {
      TPosixDirOptions options;
      options.readFailed = [&partly = shared->foldersReadInPart](const std::string&, int) {
        partly.fetch_add(1, std::memory_order_relaxed);
      };
      options.openFailed = [&unread = shared->foldersNotOpened](const std::string&, int) {
        unread.fetch_add(1, std::memory_order_relaxed);
      };
      const std::unique_ptr<TDirSource> source =
          makeSource ? makeSource() : std::make_unique<TPosixDirSource>(std::move(options));
      TCountingSource counting(*source, shared->foldersEntered);
      errno = 0;
      if (!RunOutputCommand(path, shared->handOff, shared->handOff, counting)) {
        shared->chosenFolderError.store(errno != 0 ? errno : ENOTDIR, std::memory_order_relaxed);
      }
      shared->handOff.Finish(std::nullopt);
    } catch (const ERunStopped&) {
      // Stopped: nothing more is to be written, not even the end.
    } catch (const std::bad_alloc& error) {
      shared->outOfMemory.store(true, std::memory_order_relaxed);
      shared->handOff.Finish(error.what());
    } catch (const std::exception& error) {
      shared->handOff.Finish(error.what());
    } catch (...) {
      shared->handOff.Finish("Unknown error");
    }
    shared->ended.store(true, std::memory_order_release);
  }).detach();
}

TOutputRun::~TOutputRun() { Stop(); }

TLineHandOff::TReplayed TOutputRun::Replay(TOutputSink& sink, TStatusReceiver& status,
                                           std::chrono::steady_clock::duration budget) {
  return shared_->handOff.Replay(sink, status, budget);
}

void TOutputRun::Stop() { shared_->handOff.Stop(); }

std::uint64_t TOutputRun::FoldersEntered() const {
  return shared_->foldersEntered.load(std::memory_order_relaxed);
}

std::uint64_t TOutputRun::FoldersReadInPart() const {
  return shared_->foldersReadInPart.load(std::memory_order_relaxed);
}

std::uint64_t TOutputRun::FoldersNotOpened() const {
  return shared_->foldersNotOpened.load(std::memory_order_relaxed);
}

int TOutputRun::ChosenFolderError() const {
  return shared_->chosenFolderError.load(std::memory_order_relaxed);
}

bool TOutputRun::OutOfMemory() const {
  return shared_->outOfMemory.load(std::memory_order_relaxed);
}

bool TOutputRun::Ended() const { return shared_->ended.load(std::memory_order_acquire); }

}  // namespace kestrova
