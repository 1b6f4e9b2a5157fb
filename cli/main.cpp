// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// kestrova-list: the tree listing of one folder, written to standard output.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "commandLine.h"
#include "displayText.h"
#include "documentSinks.h"
#include "jsonDocument.h"
#include "outputDirTree.h"
#include "posixDirSource.h"
#include "terminalSink.h"
#include "uniqueFd.h"
#include "waitFlusher.h"

namespace {

// A PATH that is not a folder that can be read ends the program as a wrong command line does.
constexpr int kBadInput = kestrova::kBadCommandLine;

constexpr std::string_view kUsage =
    "Usage: kestrova-list [--format=text|html|rtf|json] [--color=auto|always|never]\n"
    "                     [--max-depth=N] [--exclude=GLOB]... [--summary] [PATH]\n"
    "Write the contents of PATH (default: .), and of every folder below it, as a tree.\n"
    "\n"
    "  --format=FORMAT  write text (the default), or a document with each line's colour\n"
    "                   and weight: html (one UTF-8 page) or rtf (for word processors);\n"
    "                   or json, the tree for other programs to read\n"
    "  --color[=WHEN]   colour the text's lines: auto (on a terminal, unless NO_COLOR is\n"
    "                   set), always, or never; --color alone means always\n"
    "  --max-depth=N    list N levels below PATH (1: its own entries only); folders at\n"
    "                   the last level stand with nothing beneath them, which is no\n"
    "                   failure: they are not opened, named or counted as unread\n"
    "  --exclude=GLOB   leave out every file and folder whose name GLOB matches, as the\n"
    "                   shell's patterns do (* ? [...], a leading '.' included): not\n"
    "                   listed, counted or entered; may be given more than once\n"
    "  --summary        at the end, write to standard error how many folders were\n"
    "                   listed with their contents, PATH included, and how many files\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version, copyright and licence, and exit\n"
    "  --               end of options: what follows is PATH, even if it begins with '-'\n"
    "\n"
    "Folders are numbered and listed in green, files in red, in the order the file system\n"
    "yields them; folders whose names begin with '.' are left out. Names are shown as UTF-8;\n"
    "control characters, the line separators U+2028 and U+2029, every character Unicode\n"
    "calls default ignorable (those that draw nothing, or a blank: bidirectional formatting\n"
    "characters, U+200B, U+2060, U+FEFF, U+00AD, tags, fillers such as U+3164), and bytes\n"
    "that are not UTF-8 are shown as \\xHH for each byte, and a backslash in a name as \\\\.\n"
    "Kept as they are: the joiners U+200C and U+200D, the variation selectors, and the tags\n"
    "of the flags of England, Scotland and Wales.\n"
    "\n"
    "Links to folders are followed. A folder reached through links is listed in full the first\n"
    "time a link leads to it; a later link to it, or a link back into the folders above it, is\n"
    "listed with nothing beneath it. A folder reached by its own name, not through a link, is\n"
    "always listed in full, unless a mount makes it one of the folders above it. So every\n"
    "listing ends, even of / with its webs of links in /proc and /sys.\n"
    "\n"
    "Every line is written as the folder's entries come, however big the folder. On a\n"
    "terminal each line of text shows as soon as the listing may have to wait for the disk,\n"
    "and at least every tenth of a second; into a pipe or a file, and as a document, the\n"
    "output goes in large blocks, and whatever has been written goes out as soon as the\n"
    "listing has waited about a tenth of a second for the file system.\n"
    "\n"
    "Exit status: 0 when the folder and every folder below it were listed whole; 2 when PATH\n"
    "is not a folder that can be read or the command line is wrong; 1 when a folder below it\n"
    "could not be read (refused or gone: its line stands with nothing beneath it) or could be\n"
    "read only in part (an I/O error, say: it is listed as far as it was read), each named on\n"
    "standard error with the system's reason, when the output could not be written, or when\n"
    "no file descriptor or no memory was left to go on with, which is said on standard error.\n"
    "The manual: man kestrova-list.\n";

class TNoStatus final : public kestrova::TStatusReceiver {
 public:
  void SetStatusText(std::string_view) override {}
};

enum class TColorWhen { kAuto, kAlways, kNever };

struct TOptions {
  kestrova::TDocumentFormat format = kestrova::TDocumentFormat::kText;
  TColorWhen color = TColorWhen::kAuto;
  kestrova::TWalkScope scope;
  bool summary = false;
  std::string path = ".";
};

// A number of levels, 1 or more, in decimal digits alone.
std::optional<std::size_t> Levels(std::string_view text) {
  std::size_t levels = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), levels);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || levels == 0) {
    return std::nullopt;
  }
  return levels;
}

// 12,345 as English writes it.
std::string Grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

std::string Counted(std::uint64_t number, std::string_view one, std::string_view many) {
  return Grouped(number) + " " + std::string(number == 1 ? one : many);
}

// Reads the command line; an exit status when the program should end without listing.
std::optional<int> Parse(int argc, char** argv, TOptions& options) {
  const kestrova::TCommandLineForm form{
      .program = "kestrova-list",
      .usage = kUsage,
      .onePath = "only one PATH can be listed",
      .ownOption = [&options](std::string_view arg) -> std::optional<std::string> {
        if (arg.starts_with("--format=")) {
          const auto format = kestrova::DocumentFormatNamed(arg.substr(9));
          if (!format) {
            return "--format takes text, html, rtf or json, not '" +
                   kestrova::DisplayText(arg.substr(9)) + "'";
          }
          options.format = *format;
          return std::string();
        }
        if (arg.starts_with("--max-depth=")) {
          const auto levels = Levels(arg.substr(12));
          if (!levels) {
            return "--max-depth takes a number of levels, 1 or more, not '" +
                   kestrova::DisplayText(arg.substr(12)) + "'";
          }
          options.scope.LimitDepth(*levels);
          return std::string();
        }
        if (arg.starts_with("--exclude=")) {
          if (arg.size() == 10) return std::string("--exclude takes a pattern of names");
          options.scope.Exclude(std::string(arg.substr(10)));
          return std::string();
        }
        if (arg == "--summary") {
          options.summary = true;
          return std::string();
        }
        if (arg != "--color" && !arg.starts_with("--color=")) return std::nullopt;
        const std::string_view when = arg == "--color" ? "always" : arg.substr(8);
        if (when == "auto") {
          options.color = TColorWhen::kAuto;
        } else if (when == "always") {
          options.color = TColorWhen::kAlways;
        } else if (when == "never") {
          options.color = TColorWhen::kNever;
        } else {
          return "--color takes auto, always or never, not '" + kestrova::DisplayText(when) + "'";
        }
        return std::string();
      }};
  const kestrova::TCommandLine line =
      kestrova::ParseCommandLine(argc, argv, form, std::cout, std::cerr);
  if (line.path) options.path = *line.path;
  return line.exitStatus;
}

bool UseColor(TColorWhen when) {
  if (when != TColorWhen::kAuto) return when == TColorWhen::kAlways;
  const char* noColor = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
}

// Why `path` could not be listed, asked again of the system for the message.
std::string WhyNotListed(const std::string& path) {
  const kestrova::TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd ? "cannot be read" : std::strerror(errno);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (const auto status = Parse(argc, argv, options)) return *status;

  // A closed pipe shows as EPIPE, so that `kestrova-list | head` ends quietly.
  std::signal(SIGPIPE, SIG_IGN);
  kestrova::RaiseOpenFileLimit();
  // Written by the walk, read as well by the flusher's thread when the reader goes away.
  std::atomic<std::size_t> notReadWhole = 0;
  try {
    // On a terminal every line shows as soon as the walk might stall; elsewhere, large blocks.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    kestrova::TTerminalSink sink(STDOUT_FILENO, UseColor(options.color), terminal);
    // A document goes through the same writers as the window's saved files, in large blocks.
    kestrova::TFdOutput documentOutput(STDOUT_FILENO);
    std::unique_ptr<kestrova::TDocumentSink> document;
    // JSON is told what the walk could not read, as it goes.
    kestrova::TJsonDocument* json = nullptr;
    if (options.format == kestrova::TDocumentFormat::kJson) {
      auto made = std::make_unique<kestrova::TJsonDocument>(
          documentOutput, kestrova::TJsonDocument::TOptions{.maxDepth = options.scope.MaxDepth()});
      json = made.get();
      document = std::move(made);
    } else if (options.format != kestrova::TDocumentFormat::kText) {
      document = kestrova::MakeDocumentSink(options.format, documentOutput,
                                            {.title = kestrova::DisplayText(options.path)});
    }
    const auto flush = [&] {
      sink.Flush();
      if (document) {
        document->Finish();
        documentOutput.Flush();
      }
    };
    // Whatever the output, the lines so far go out once the walk has waited long for the file
    // system: the walk may be held there for good by a mount that stopped answering, so a failure
    // to write them ends the program there and then.
    kestrova::TWaitFlusher flusher(
        [&] {
          sink.Flush();
          if (document) documentOutput.Flush();
        },
        [&](std::exception_ptr failure) {
          try {
            std::rethrow_exception(failure);
          } catch (const kestrova::EOutputClosed&) {
            std::_Exit(notReadWhole > 0 ? EXIT_FAILURE : EXIT_SUCCESS);
          } catch (const std::exception& error) {
            const std::string message = std::string("kestrova-list: ") + error.what() + "\n";
            try {
              kestrova::TFdOutput::WriteAll(STDERR_FILENO, message);
            } catch (...) {
            }
            std::_Exit(EXIT_FAILURE);
          }
        });
    kestrova::TPosixDirOptions sourceOptions;
    // On a terminal every line shows as soon as the walk may have to wait.
    sourceOptions.beforeWait = [&] {
      if (terminal) sink.WalkMayWait();
      flusher.WalkWaits();
    };
    sourceOptions.afterWait = [&] { flusher.WalkGoesOn(); };
    const auto failed = [&](std::string_view what, const std::string& path, int error,
                            kestrova::TFolderNote::TKind kind) {
      ++notReadWhole;
      if (json) json->Note(kind, error);
      sink.WalkMayWait();  // on a terminal, the lines before the message first
      std::cerr << "kestrova-list: " << what << kestrova::DisplayText(path) << ": "
                << std::generic_category().message(error) << "\n";
    };
    sourceOptions.readFailed = [&](const std::string& path, int error) {
      failed("cannot read all of ", path, error, kestrova::TFolderNote::TKind::kReadInPart);
    };
    sourceOptions.openFailed = [&](const std::string& path, int error) {
      failed("cannot read ", path, error, kestrova::TFolderNote::TKind::kNotOpened);
    };
    kestrova::TPosixDirSource source(std::move(sourceOptions));
    TNoStatus status;
    kestrova::TWalkCounts counts;
    errno = 0;
    const bool listed = kestrova::RunOutputCommand(
        options.path, document ? static_cast<kestrova::TOutputSink&>(*document) : sink, status,
        source, options.scope, counts);
    const auto summarize = [&] {
      if (!options.summary) return;
      std::cerr << "kestrova-list: " << Counted(counts.folders, "folder", "folders") << ", "
                << Counted(counts.files, "file", "files") << "\n";
    };
    if (!listed) {
      if (json) json->Note(kestrova::TFolderNote::TKind::kNotOpened, errno != 0 ? errno : ENOTDIR);
      // Said before the heading is written, which may fail.
      std::cerr << "kestrova-list: " << kestrova::DisplayText(options.path) << ": "
                << WhyNotListed(options.path) << "\n";
      try {
        flush();
        summarize();
      } catch (const std::system_error& error) {
        std::cerr << "kestrova-list: " << error.what() << "\n";
      } catch (const kestrova::EOutputClosed&) {
      }
      return kBadInput;
    }
    flush();
    summarize();
  } catch (const kestrova::EOutputClosed&) {
    return notReadWhole > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
  } catch (const std::bad_alloc&) {
    // The sink has flushed the lines so far on its way out; the message is written as it stands,
    // without a stream's buffer.
    constexpr std::string_view kMessage =
        "kestrova-list: out of memory: the listing stops here, after the last line written\n";
    try {
      kestrova::TFdOutput::WriteAll(STDERR_FILENO, kMessage);
    } catch (...) {
    }
    return EXIT_FAILURE;
  } catch (const std::system_error& error) {
    std::cerr << "kestrova-list: " << error.what() << "\n";
    return EXIT_FAILURE;
  }
  return notReadWhole > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
