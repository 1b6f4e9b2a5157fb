// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "outputRun.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "outputDirTree.h"
#include "posixDirSource.h"

namespace kestrova {

struct TOutputRun::TShared {
  TLineHandOff handOff;
  TWalkCounts counts;
  std::atomic<std::uint64_t> foldersReadInPart = 0;
  std::atomic<std::uint64_t> foldersNotOpened = 0;
  std::atomic<int> chosenFolderError = 0;
  std::atomic<bool> outOfMemory = false;
  std::atomic<bool> ended = false;
  std::mutex notesMutex;
  std::vector<TFolderNote> notes;

  // Said on the run's thread, where the hand-off's count of lines is the writer's own.
  void Note(TFolderNote::TKind kind, int error) {
    const TFolderNote note{kind, error, handOff.LinesWritten()};
    const std::lock_guard lock(notesMutex);
    notes.push_back(note);
  }
};

TOutputRun::TOutputRun(std::string path, TMakeSource makeSource)
    : shared_(std::make_shared<TShared>()) {
  std::thread([shared = shared_, path = std::move(path), makeSource = std::move(makeSource)] {
    try {
      TPosixDirOptions options;
      options.readFailed = [&shared = *shared](const std::string&, int error) {
        shared.foldersReadInPart.fetch_add(1, std::memory_order_relaxed);
        shared.Note(TFolderNote::TKind::kReadInPart, error);
      };
      options.openFailed = [&shared = *shared](const std::string&, int error) {
        shared.foldersNotOpened.fetch_add(1, std::memory_order_relaxed);
        shared.Note(TFolderNote::TKind::kNotOpened, error);
      };
      const std::unique_ptr<TDirSource> source =
          makeSource ? makeSource() : std::make_unique<TPosixDirSource>(std::move(options));
      errno = 0;
      if (!RunOutputCommand(path, shared->handOff, shared->handOff, *source, TWalkScope(),
                            shared->counts)) {
        const int error = errno != 0 ? errno : ENOTDIR;
        shared->chosenFolderError.store(error, std::memory_order_relaxed);
        shared->Note(TFolderNote::TKind::kNotOpened, error);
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
  return shared_->counts.folders.load(std::memory_order_relaxed);
}

std::uint64_t TOutputRun::FilesListed() const {
  return shared_->counts.files.load(std::memory_order_relaxed);
}

std::vector<TFolderNote> TOutputRun::FolderNotes() const {
  const std::lock_guard lock(shared_->notesMutex);
  return shared_->notes;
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
