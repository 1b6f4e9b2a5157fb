// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// kestrova-test-fs: a read-only FUSE pass-through of a folder that misbehaves on request, like a
// share across a slow network, a mount whose server has gone, or a file system whose reading fails
// part-way or never ends. The tests mount it through testFs.h; the benchmarks run it by hand.

// The multithreaded loop takes a thread limit from API 3.12 on; with the older entry points it
// stays at ten threads, too few for a walker with dozens of folders in flight.
#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>
#include <linux/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "uniqueFd.h"

namespace kestrova::testfs {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = "kestrova-test-fs";
constexpr std::string_view kEndlessPrefix = "endless-";
// Inode numbers of the names an endless folder makes up, far above those of real files.
constexpr std::uint64_t kEndlessInodeBase = std::uint64_t{1} << 62;
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

struct TOptions {
  std::string source;
  std::string mountPoint;
  std::chrono::microseconds delay{0};
  std::set<std::string> hang;
  std::map<std::string, std::size_t> failAfter;
  std::set<std::string> endless;
  bool noTypes = false;
  double cacheTimeout = 0;
  unsigned threads = 128;
  bool report = false;
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, R"(Usage: %s [OPTION]... SOURCE MOUNTPOINT
Mounts SOURCE read-only on MOUNTPOINT through FUSE and answers every request itself, in the
foreground, until it is unmounted or gets SIGTERM, SIGINT or SIGHUP; the mount goes with it
however it ends. FOLDER is a path relative to SOURCE ("." for SOURCE itself).

  --delay=TIME             sleep TIME (with a unit: 250us, 2ms, 1s) before answering every
                           lookup, getattr, opendir and readdir, like a share across a network
  --hang=FOLDER            leave every request about FOLDER (its lookup, getattr, opendir,
                           readdir) unanswered, as a hard mount whose server has gone, until
                           this program gets SIGUSR1, which lets them all go on and answers
                           those to come at once; if it dies first, the kernel fails them
                           (repeatable)
  --fail-after=FOLDER:N    reading FOLDER yields its first N entries (. and .. aside), then
                           fails with EIO (repeatable)
  --endless=FOLDER         reading FOLDER never ends: after its entries come made-up file
                           names, %s0, %s1, ..., forever (repeatable)
  --no-types               entries carry no type (DT_UNKNOWN), so a reader must ask about each
  --cache-timeout=SECONDS  how long the kernel may keep names and attributes (default 0: every
                           walk sends its requests); folder contents are never kept
  --threads=N              answer up to N requests at once (default 128)
  --report                 at exit, write to standard error how many requests came and the
                           most that were in flight at once
  -h, --help               show this help and exit

SOURCE should be one file system: inode numbers pass through as they are. Names pass through as
bytes, whatever their encoding.
)",
               kProgram, kEndlessPrefix.data(), kEndlessPrefix.data());
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
  std::exit(2);
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::chrono::microseconds ParseDelay(std::string_view text) {
  const std::size_t unit = text.find_first_not_of("0123456789");
  const auto count = ParseNumber<std::int64_t>(text.substr(0, unit));
  if (count && unit != std::string_view::npos) {
    const std::string_view suffix = text.substr(unit);
    if (suffix == "us") return std::chrono::microseconds(*count);
    if (suffix == "ms") return std::chrono::milliseconds(*count);
    if (suffix == "s") return std::chrono::seconds(*count);
  }
  Fail("a delay is a whole number with a unit, us, ms or s: '" + std::string(text) + "'");
}

// "./a//b/" and "a/b" name one folder, "a/b"; "." and "" the root, "".
std::string NormalFolder(std::string_view text) {
  std::string folder;
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") Fail("a folder may not go up with '..'");
    if (!folder.empty()) folder += '/';
    folder += part;
  }
  return folder;
}

TOptions ParseOptions(int argc, char** argv) {
  enum : int { kDelay = 256, kHang, kFailAfter, kEndless, kNoTypes, kCacheTimeout, kThreads };
  static const option kLong[] = {
      {"delay", required_argument, nullptr, kDelay},
      {"hang", required_argument, nullptr, kHang},
      {"fail-after", required_argument, nullptr, kFailAfter},
      {"endless", required_argument, nullptr, kEndless},
      {"no-types", no_argument, nullptr, kNoTypes},
      {"cache-timeout", required_argument, nullptr, kCacheTimeout},
      {"threads", required_argument, nullptr, kThreads},
      {"report", no_argument, nullptr, 'r'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  TOptions options;
  opterr = 0;
  for (int option; (option = ::getopt_long(argc, argv, "h", kLong, nullptr)) != -1;) {
    const std::string_view value = optarg ? optarg : "";
    switch (option) {
      case kDelay:
        options.delay = ParseDelay(value);
        break;
      case kHang:
        options.hang.insert(NormalFolder(value));
        break;
      case kFailAfter: {
        const std::size_t colon = value.rfind(':');
        const auto count = colon == std::string_view::npos
                               ? std::nullopt
                               : ParseNumber<std::size_t>(value.substr(colon + 1));
        if (!count) Fail("--fail-after takes FOLDER:N, N a count of entries");
        options.failAfter[NormalFolder(value.substr(0, colon))] = *count;
        break;
      }
      case kEndless:
        options.endless.insert(NormalFolder(value));
        break;
      case kNoTypes:
        options.noTypes = true;
        break;
      case kCacheTimeout: {
        char* end = nullptr;
        options.cacheTimeout = std::strtod(optarg, &end);
        if (end == optarg || *end != '\0' || !(options.cacheTimeout >= 0)) {
          Fail("--cache-timeout takes seconds, 0 or more");
        }
        break;
      }
      case kThreads: {
        const auto threads = ParseNumber<unsigned>(value);
        if (!threads || *threads == 0) Fail("--threads takes a count of 1 or more");
        options.threads = *threads;
        break;
      }
      case 'r':
        options.report = true;
        break;
      case 'h':
        PrintUsage(stdout);
        std::exit(0);
      default:
        Fail(std::string("unknown or incomplete option '") + argv[optind - 1] + "'");
    }
  }
  if (argc - optind != 2) Fail("needs SOURCE and MOUNTPOINT");
  options.source = argv[optind];
  options.mountPoint = argv[optind + 1];
  return options;
}

// The path relative to the source that the kernel's node stands for; the root is "".
struct TNode {
  std::string path;
  std::uint64_t lookups = 0;
  std::uint64_t madeUpInode = 0;  // a name an endless folder made up, not in the source
};

// A folder as it was when opened, with its entries in the order the source gave them.
struct TFolder {
  struct TEntry {
    std::string name;
    ino_t inode;
    unsigned char type;
  };
  std::string path;
  ino_t inode = 0;
  std::vector<TEntry> entries;
  std::size_t failAt = kNever;  // the position from which reading fails
  bool endless = false;
};

// The largest number of requests that were being answered at once, and how many came in all.
class TLoad {
 public:
  class TRequest {
   public:
    explicit TRequest(TLoad& load) : load_(load), start_(Now()) {
      load_.total_.fetch_add(1, std::memory_order_relaxed);
      const unsigned now = load_.current_.fetch_add(1, std::memory_order_relaxed) + 1;
      unsigned peak = load_.peak_.load(std::memory_order_relaxed);
      while (now > peak && !load_.peak_.compare_exchange_weak(peak, now)) {
      }
      std::int64_t first = load_.first_.load(std::memory_order_relaxed);
      while ((first == 0 || start_ < first) && !load_.first_.compare_exchange_weak(first, start_)) {
      }
    }
    TRequest(const TRequest&) = delete;
    TRequest& operator=(const TRequest&) = delete;
    ~TRequest() {
      const std::int64_t end = Now();
      load_.busy_.fetch_add(end - start_, std::memory_order_relaxed);
      std::int64_t last = load_.last_.load(std::memory_order_relaxed);
      while (end > last && !load_.last_.compare_exchange_weak(last, end)) {
      }
      load_.current_.fetch_sub(1, std::memory_order_relaxed);
    }

   private:
    TLoad& load_;
    std::int64_t start_;
  };

  // How many requests came, how many were in flight on average from the first to the last (the time
  // spent inside requests over that span), and the most at once.
  void Report() const {
    const std::int64_t span = last_.load() - first_.load();
    const double mean =
        span > 0 ? static_cast<double>(busy_.load()) / static_cast<double>(span) : 0;
    std::fprintf(stderr,
                 "%s: %llu requests, %.1f in flight on average, at most %u in flight at once\n",
                 kProgram, static_cast<unsigned long long>(total_.load()), mean, peak_.load());
  }

 private:
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  std::atomic<std::uint64_t> total_{0};
  std::atomic<unsigned> current_{0};
  std::atomic<unsigned> peak_{0};
  std::atomic<std::int64_t> busy_{0};   // nanoseconds spent inside requests, all added up
  std::atomic<std::int64_t> first_{0};  // when the first request came
  std::atomic<std::int64_t> last_{0};   // when the last one was answered
};

class TPassThrough {
 public:
  TPassThrough(const TOptions& options, TUniqueFd source)
      : options_(options), source_(std::move(source)) {
    nodes_[FUSE_ROOT_ID] = TNode{};
    byPath_[""] = FUSE_ROOT_ID;
  }

  TLoad& Load() { return load_; }

  void Release() {
    {
      const std::lock_guard lock(releaseMutex_);
      released_ = true;
    }
    releasedChanged_.notify_all();
  }

  static fuse_lowlevel_ops Operations() {
    fuse_lowlevel_ops ops{};
    ops.init = [](void* self, fuse_conn_info* connection) {
      static_cast<TPassThrough*>(self)->parallelDirOps_ =
          (connection->capable & FUSE_CAP_PARALLEL_DIROPS) != 0;
    };
    ops.lookup = [](fuse_req_t req, fuse_ino_t parent, const char* name) {
      Of(req).Lookup(req, parent, name);
    };
    ops.forget = [](fuse_req_t req, fuse_ino_t ino, std::uint64_t count) {
      Of(req).Forget(ino, count);
      fuse_reply_none(req);
    };
    ops.forget_multi = [](fuse_req_t req, std::size_t count, fuse_forget_data* forgets) {
      for (std::size_t i = 0; i < count; ++i) Of(req).Forget(forgets[i].ino, forgets[i].nlookup);
      fuse_reply_none(req);
    };
    ops.getattr = [](fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
      Of(req).GetAttr(req, ino);
    };
    ops.readlink = [](fuse_req_t req, fuse_ino_t ino) { Of(req).ReadLink(req, ino); };
    ops.opendir = [](fuse_req_t req, fuse_ino_t ino, fuse_file_info* file) {
      Of(req).OpenDir(req, ino, file);
    };
    ops.readdir = [](fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset,
                     fuse_file_info* file) { Of(req).ReadDir(req, size, offset, file); };
    ops.releasedir = [](fuse_req_t req, fuse_ino_t, fuse_file_info* file) {
      const TLoad::TRequest request(Of(req).load_);
      const std::unique_ptr<TFolder> folder(reinterpret_cast<TFolder*>(file->fh));
      fuse_reply_err(req, 0);
    };
    ops.open = [](fuse_req_t req, fuse_ino_t ino, fuse_file_info* file) {
      Of(req).Open(req, ino, file);
    };
    ops.read = [](fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset,
                  fuse_file_info* file) { Of(req).Read(req, size, offset, file); };
    ops.release = [](fuse_req_t req, fuse_ino_t, fuse_file_info* file) {
      const TLoad::TRequest request(Of(req).load_);
      const TUniqueFd fd(file->fh == kMadeUpFile ? -1 : static_cast<int>(file->fh));
      fuse_reply_err(req, 0);
    };
    return ops;
  }

  // Lookups and reads in one folder must go side by side, as on a local disk: otherwise the
  // kernel takes them one at a time per folder, and a hung lookup holds up its whole parent.
  // libfuse before 3.17.1 never tells the kernel so, whatever the file system wants; these
  // reads and writes of the device add the flag to the reply to the kernel's INIT request.
  static fuse_custom_io DeviceIo() {
    fuse_custom_io io{};
    io.read = [](int fd, void* buffer, std::size_t size, void* self) {
      const ssize_t read = ::read(fd, buffer, size);
      fuse_in_header header;
      if (read >= static_cast<ssize_t>(sizeof header)) {
        std::memcpy(&header, buffer, sizeof header);
        if (header.opcode == FUSE_INIT)
          static_cast<TPassThrough*>(self)->initRequest_ = header.unique;
      }
      return read;
    };
    io.writev = [](int fd, iovec* parts, int count, void* userdata) {
      const TPassThrough& self = *static_cast<TPassThrough*>(userdata);
      fuse_out_header header;
      if (self.parallelDirOps_ && count >= 2 && parts[0].iov_len >= sizeof header &&
          parts[1].iov_len >= offsetof(fuse_init_out, flags) + sizeof(std::uint32_t)) {
        std::memcpy(&header, parts[0].iov_base, sizeof header);
        if (header.unique == self.initRequest_ && header.error == 0) {
          auto* const reply =
              static_cast<char*>(parts[1].iov_base) + offsetof(fuse_init_out, flags);
          std::uint32_t flags;
          std::memcpy(&flags, reply, sizeof flags);
          flags |= FUSE_PARALLEL_DIROPS;
          std::memcpy(reply, &flags, sizeof flags);
        }
      }
      return ::writev(fd, parts, count);
    };
    return io;
  }

 private:
  static constexpr std::uint64_t kMadeUpFile = std::numeric_limits<std::uint64_t>::max();

  static TPassThrough& Of(fuse_req_t req) {
    return *static_cast<TPassThrough*>(fuse_req_userdata(req));
  }

  static void ReplyError(fuse_req_t req, int error) { fuse_reply_err(req, error); }

  static const char* AtPath(const std::string& path) { return path.empty() ? "." : path.c_str(); }

  std::optional<TNode> Node(fuse_ino_t ino) {
    const std::lock_guard lock(nodesMutex_);
    const auto found = nodes_.find(ino);
    if (found == nodes_.end()) return std::nullopt;
    return found->second;
  }

  fuse_ino_t Remember(const std::string& path, std::uint64_t madeUpInode) {
    const std::lock_guard lock(nodesMutex_);
    auto [known, added] = byPath_.try_emplace(path, nextIno_);
    if (added) nodes_[nextIno_++] = TNode{path, 0, madeUpInode};
    ++nodes_[known->second].lookups;
    return known->second;
  }

  void Forget(fuse_ino_t ino, std::uint64_t count) {
    const std::lock_guard lock(nodesMutex_);
    const auto found = nodes_.find(ino);
    if (ino == FUSE_ROOT_ID || found == nodes_.end()) return;
    TNode& node = found->second;
    node.lookups -= std::min(count, node.lookups);
    if (node.lookups == 0) {
      byPath_.erase(node.path);
      nodes_.erase(found);
    }
  }

  // A request about a hung folder waits here for SIGUSR1; the slow share's delay comes after.
  void Answer(const std::string& path) {
    if (options_.hang.contains(path)) {
      std::unique_lock lock(releaseMutex_);
      releasedChanged_.wait(lock, [this] { return released_; });
    }
    if (options_.delay > 0us) std::this_thread::sleep_for(options_.delay);
  }

  static std::uint64_t MadeUpInode(std::string_view name) {
    if (!name.starts_with(kEndlessPrefix)) return 0;
    const auto number = ParseNumber<std::uint64_t>(name.substr(kEndlessPrefix.size()));
    return number && *number < kEndlessInodeBase ? kEndlessInodeBase + *number : 0;
  }

  static struct stat MadeUpFile(std::uint64_t inode) {
    struct stat status {};
    status.st_ino = inode;
    status.st_mode = S_IFREG | 0444;
    status.st_nlink = 1;
    return status;
  }

  void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    const TLoad::TRequest request(load_);
    const std::optional<TNode> folder = Node(parent);
    if (!folder) return ReplyError(req, ENOENT);
    const std::string path = folder->path.empty() ? name : folder->path + "/" + name;
    Answer(path);
    fuse_entry_param entry{};
    std::uint64_t madeUp = 0;
    if (::fstatat(source_.Get(), path.c_str(), &entry.attr, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      madeUp = options_.endless.contains(folder->path) ? MadeUpInode(name) : 0;
      if (madeUp == 0) return ReplyError(req, error);
      entry.attr = MadeUpFile(madeUp);
    }
    entry.ino = Remember(path, madeUp);
    entry.attr_timeout = entry.entry_timeout = options_.cacheTimeout;
    // An interrupted lookup is not counted by the kernel, so it is not here either.
    if (fuse_reply_entry(req, &entry) != 0) Forget(entry.ino, 1);
  }

  void GetAttr(fuse_req_t req, fuse_ino_t ino) {
    const TLoad::TRequest request(load_);
    const std::optional<TNode> node = Node(ino);
    if (!node) return ReplyError(req, ENOENT);
    Answer(node->path);
    struct stat status;
    if (node->madeUpInode != 0) {
      status = MadeUpFile(node->madeUpInode);
    } else if (::fstatat(source_.Get(), AtPath(node->path), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return ReplyError(req, errno);
    }
    fuse_reply_attr(req, &status, options_.cacheTimeout);
  }

  void ReadLink(fuse_req_t req, fuse_ino_t ino) {
    const TLoad::TRequest request(load_);
    const std::optional<TNode> node = Node(ino);
    if (!node) return ReplyError(req, ENOENT);
    char target[PATH_MAX + 1];
    const ssize_t length = ::readlinkat(source_.Get(), AtPath(node->path), target, PATH_MAX);
    if (length < 0) return ReplyError(req, errno);
    target[length] = '\0';
    fuse_reply_readlink(req, target);
  }

  void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* file) {
    const TLoad::TRequest request(load_);
    const std::optional<TNode> node = Node(ino);
    if (!node) return ReplyError(req, ENOENT);
    Answer(node->path);
    const TUniqueFd fd(::openat(source_.Get(), AtPath(node->path),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!fd || ::fstat(fd.Get(), &status) != 0) return ReplyError(req, errno);
    auto folder = std::make_unique<TFolder>();
    folder->path = node->path;
    folder->inode = status.st_ino;
    std::vector<char> records(64 * 1024);
    for (;;) {
      const ssize_t size = ::getdents64(fd.Get(), records.data(), records.size());
      if (size < 0) return ReplyError(req, errno);
      if (size == 0) break;
      for (ssize_t at = 0; at < size;) {
        const auto* entry = reinterpret_cast<const dirent64*>(records.data() + at);
        at += entry->d_reclen;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        folder->entries.push_back({std::string(name), entry->d_ino, entry->d_type});
      }
    }
    if (const auto found = options_.failAfter.find(node->path); found != options_.failAfter.end()) {
      folder->failAt = kFirstEntry + found->second;
    }
    folder->endless = options_.endless.contains(node->path);

    file->fh = reinterpret_cast<std::uint64_t>(folder.get());
    // Without a reply the kernel never releases the folder, so it is freed here.
    if (fuse_reply_open(req, file) == 0) folder.release();
  }

  // Positions 0 and 1 are "." and "..", then come the source's entries, then an endless folder's
  // made-up names; an entry's offset is the position of the one after it.
  static constexpr std::size_t kFirstEntry = 2;

  void ReadDir(fuse_req_t req, std::size_t size, off_t offset, fuse_file_info* file) {
    const TLoad::TRequest request(load_);
    const TFolder& folder = *reinterpret_cast<const TFolder*>(file->fh);
    Answer(folder.path);
    std::vector<char> buffer(size);
    std::size_t used = 0;
    for (auto position = static_cast<std::size_t>(offset);; ++position) {
      if (position >= folder.failAt) {
        if (used == 0) return ReplyError(req, EIO);
        break;
      }
      std::string madeUpName;
      struct stat status {};
      const char* name = nullptr;
      unsigned char type = DT_DIR;
      if (position < kFirstEntry) {
        name = position == 0 ? "." : "..";
        status.st_ino = folder.inode;
      } else if (position - kFirstEntry < folder.entries.size()) {
        const TFolder::TEntry& entry = folder.entries[position - kFirstEntry];
        name = entry.name.c_str();
        status.st_ino = entry.inode;
        type = entry.type;
      } else if (folder.endless) {
        const std::size_t number = position - kFirstEntry - folder.entries.size();
        madeUpName = std::string(kEndlessPrefix) + std::to_string(number);
        name = madeUpName.c_str();
        status.st_ino = kEndlessInodeBase + number;
        type = DT_REG;
      } else {
        break;
      }
      // The kernel takes an entry's type from the file type bits alone.
      status.st_mode = options_.noTypes ? 0 : DTTOIF(type);
      const std::size_t length = fuse_add_direntry(req, buffer.data() + used, size - used, name,
                                                   &status, static_cast<off_t>(position + 1));
      if (length > size - used) break;
      used += length;
    }
    fuse_reply_buf(req, buffer.data(), used);
  }

  void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* file) {
    const TLoad::TRequest request(load_);
    const std::optional<TNode> node = Node(ino);
    if (!node) return ReplyError(req, ENOENT);
    if ((file->flags & O_ACCMODE) != O_RDONLY) return ReplyError(req, EROFS);
    TUniqueFd fd;
    if (node->madeUpInode == 0) {
      fd =
          TUniqueFd(::openat(source_.Get(), node->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd) return ReplyError(req, errno);
    }
    file->fh = fd ? static_cast<std::uint64_t>(fd.Get()) : kMadeUpFile;
    if (fuse_reply_open(req, file) == 0) fd.Release();
  }

  void Read(fuse_req_t req, std::size_t size, off_t offset, fuse_file_info* file) {
    const TLoad::TRequest request(load_);
    if (file->fh == kMadeUpFile) {
      fuse_reply_buf(req, nullptr, 0);
      return;
    }
    std::vector<char> buffer(size);
    const ssize_t read = ::pread(static_cast<int>(file->fh), buffer.data(), size, offset);
    if (read < 0) return ReplyError(req, errno);
    fuse_reply_buf(req, buffer.data(), static_cast<std::size_t>(read));
  }

  const TOptions& options_;
  const TUniqueFd source_;
  TLoad load_;

  std::mutex nodesMutex_;
  std::unordered_map<fuse_ino_t, TNode> nodes_;
  std::unordered_map<std::string, fuse_ino_t> byPath_;
  fuse_ino_t nextIno_ = FUSE_ROOT_ID + 1;  // never reused: a stale number names no other path

  std::mutex releaseMutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;

  // Set by the INIT exchange, which comes before any other request.
  std::atomic<bool> parallelDirOps_{false};
  std::atomic<std::uint64_t> initRequest_{0};
};

// The folders the options name must be folders of the source, or a test would silently test
// nothing.
void CheckFolders(const TOptions& options, int source) {
  std::set<std::string> folders(options.hang);
  folders.insert(options.endless.begin(), options.endless.end());
  for (const auto& [folder, count] : options.failAfter) folders.insert(folder);
  for (const std::string& folder : folders) {
    struct stat status;
    if (::fstatat(source, folder.empty() ? "." : folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISDIR(status.st_mode)) {
      Fail("'" + folder + "' is not a folder in " + options.source);
    }
  }
}

struct TSessionDeleter {
  void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};
struct TLoopConfigDeleter {
  void operator()(fuse_loop_config* config) const { fuse_loop_cfg_destroy(config); }
};

int Run(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  TUniqueFd source(::open(options.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!source) Fail(options.source + ": " + std::strerror(errno));
  CheckFolders(options, source.Get());
  TPassThrough fs(options, std::move(source));

  // One thread takes the signals; every other one, libfuse's workers included, has them blocked.
  // A launcher may have left them ignored, which would discard them before sigwait sees them.
  sigset_t signals;
  ::sigemptyset(&signals);
  for (const int signal : {SIGUSR1, SIGTERM, SIGINT, SIGHUP}) {
    ::signal(signal, SIG_DFL);
    ::sigaddset(&signals, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // auto_unmount: fusermount3 stays behind and removes the mount when this process ends in any
  // way, even by SIGKILL, so that a killed test leaves no dead mount.
  std::vector<std::string> arguments = {
      kProgram, "-o",
      "ro,default_permissions,auto_unmount,fsname=kestrova-test-fs,subtype=kestrova-test-fs"};
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  fuse_args args =
      FUSE_ARGS_INIT(static_cast<int>(argumentPointers.size()), argumentPointers.data());
  const fuse_lowlevel_ops ops = TPassThrough::Operations();
  const std::unique_ptr<fuse_session, TSessionDeleter> session(
      fuse_session_new(&args, &ops, sizeof ops, &fs));
  fuse_opt_free_args(&args);
  if (!session) return 1;
  if (fuse_session_mount(session.get(), options.mountPoint.c_str()) != 0) return 1;
  const fuse_custom_io io = TPassThrough::DeviceIo();
  if (fuse_session_custom_io(session.get(), &io, fuse_session_fd(session.get())) != 0) return 1;

  std::atomic_flag reported;
  auto report = [&] {
    if (options.report && !reported.test_and_set()) fs.Load().Report();
  };
  std::thread([&] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&signals, &signal) != 0) continue;
      if (signal == SIGUSR1) {
        fs.Release();
        continue;
      }
      // Hung requests keep their workers, which libfuse could then never join: end the process
      // at once. The kernel fails whatever was left unanswered, and fusermount3 unmounts.
      report();
      std::fflush(stderr);
      ::_exit(0);
    }
  }).detach();

  const std::unique_ptr<fuse_loop_config, TLoopConfigDeleter> config(fuse_loop_cfg_create());
  fuse_loop_cfg_set_max_threads(config.get(), options.threads);
  const int result = fuse_session_loop_mt(session.get(), config.get());
  report();
  fuse_session_unmount(session.get());
  // Ends as the signal thread does, so that thread never outlives what it uses.
  std::fflush(stderr);
  ::_exit(result == 0 ? 0 : 1);
}

}  // namespace
}  // namespace kestrova::testfs

int main(int argc, char** argv) { return kestrova::testfs::Run(argc, argv); }
