// The answers a program gives on its command line before any run starts: its usage for --help
// and -h, its version for --version. Every other argument is left to the run, which keeps and
// ignores it, so scripts that pass arguments today run unchanged.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace recio {

// What a program says about itself.
struct program_answers {
  std::string_view name;     // as users type it
  std::string_view package;  // the project it ships with
  std::string_view version;
  std::string_view usage;    // what it reads and writes, and where; ends with a newline
};

// A usage keeps one shape, from which its man page is made: the line "usage: NAME ...", a
// paragraph on what the program does, then sections whose heading ends with a colon, alone on
// its line or followed by a paragraph; an entry is indented, a name, two blanks or more and its
// text, which goes on under the text. Lines stay within 80 columns.
// Follows every usage: the flags themselves and the exit status, the same for every program.
inline constexpr std::string_view flags_usage =
    "\n"
    "Options:\n"
    "  -h, --help       print this text and end\n"
    "  --version        print the version and end\n"
    "Either ends the program at once, with no file read or written. Other arguments\n"
    "are ignored.\n"
    "\n"
    "Exit status: 0 at a normal end; 1 after SIGINT or SIGTERM, or when standard\n"
    "output refuses the answer to an option; after a failure, reported on standard\n"
    "error, the program aborts (SIGABRT, status 134 in a shell).\n";

enum class asked_answer { none, usage, version };

// The first of --help, -h and --version among the arguments decides; argv[0] is the program.
inline asked_answer answer_asked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] == nullptr ? std::string_view{} : argv[i];
    if (arg == "--help" || arg == "-h") return asked_answer::usage;
    if (arg == "--version") return asked_answer::version;
  }
  return asked_answer::none;
}

// When a flag asks for it, writes the answer on standard output and ends the process: status 0,
// or 1 with a line on standard error when standard output refuses the text (closed, full). No
// file is opened and nothing else is touched. Without such a flag it returns at once.
inline void answer_flags(int argc, char** argv, const program_answers& p) {
  const asked_answer asked = answer_asked(argc, argv);
  if (asked == asked_answer::none) return;
  errno = 0;
  if (asked == asked_answer::usage) {
    std::fwrite(p.usage.data(), 1, p.usage.size(), stdout);
    std::fwrite(flags_usage.data(), 1, flags_usage.size(), stdout);
  } else {
    std::fprintf(stdout, "%.*s (%.*s) %.*s\n", static_cast<int>(p.name.size()), p.name.data(),
                 static_cast<int>(p.package.size()), p.package.data(),
                 static_cast<int>(p.version.size()), p.version.data());
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(p.name.size()),
                 p.name.data(), error != 0 ? std::strerror(error) : "write error");
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace recio
