// The programs on the command line: --help, -h and --version answer on standard output and end
// the program before it reads or writes anything; every other argument leaves a run as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <recio/command_line.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"
#include "run_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::process_options;
using test_support::process_result;

struct program {
  const char* name;
  const char* binary;
};
const program programs[] = {{"soilcol", SOILCOL_PROGRAM},
                            {"evapday", EVAPDAY_PROGRAM},
                            {"tenthgrid", TENTHGRID_PROGRAM},
                            {"gridxyz", GRIDXYZ_PROGRAM}};

// The build's version as the tools read it, without its newline.
std::string build_version() {
  std::string text = test_support::read_file(HYDRO_VERSION_FILE);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Every file and folder under a folder, by its path relative to it.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

TEST(answer_asked, the_first_flag_among_the_arguments_decides) {
  using recio::asked_answer;
  struct row {
    int line;
    std::vector<std::string> args;
    asked_answer expected;
  };
  const row rows[] = {
      {__LINE__, {}, asked_answer::none},
      {__LINE__, {"--help"}, asked_answer::usage},
      {__LINE__, {"-h"}, asked_answer::usage},
      {__LINE__, {"--version"}, asked_answer::version},
      {__LINE__, {"run", "-h"}, asked_answer::usage},
      {__LINE__, {"--version", "--help"}, asked_answer::version},
      {__LINE__, {"-h", "--version"}, asked_answer::usage},
      // Only the exact words: look-alikes are ordinary arguments, kept and ignored.
      {__LINE__, {"--helpme", "-help", "-H", "--Version", "-v", "-V", "help", ""},
       asked_answer::none},
      {__LINE__, {"--help=yes", "-hv", "--version2", " --help"}, asked_answer::none},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    std::vector<std::string> words{"prog"};
    words.insert(words.end(), r.args.begin(), r.args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(recio::answer_asked(static_cast<int>(words.size()), argv.data()), r.expected);
  }
}

struct flag_case {
  program prog;
  std::vector<std::string> args;
  bool usage;  // else the version line
};

std::string args_text(const flag_case& c) {
  std::string text;
  for (const auto& a : c.args) text += " " + a;
  return text;
}

void PrintTo(const flag_case& c, std::ostream* out) { *out << c.prog.name << args_text(c); }

std::string case_name(const testing::TestParamInfo<flag_case>& info) {
  std::string name = info.param.prog.name;
  for (char c : args_text(info.param)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (c == ' ') name += '_';
  }
  return name;
}

std::vector<flag_case> flag_cases() {
  std::vector<flag_case> cases;
  for (const auto& p : programs) {
    cases.push_back({p, {"--help"}, true});
    cases.push_back({p, {"-h"}, true});
    cases.push_back({p, {"--version"}, false});
    cases.push_back({p, {"extra", "-h"}, true});
  }
  return cases;
}

class flag_answer : public testing::TestWithParam<flag_case> {};

// Run where soilcol would find its files: an empty run folder beside an empty soil folder, and
// standard input holding a valid start, so that a program that went on to run would leave a
// trace (a created soil file, a log, output lines).
TEST_P(flag_answer, answers_on_standard_output_and_touches_no_file) {
  const flag_case& c = GetParam();
  test_support::temp_folder root;
  fs::create_directory(root.path() / "run");
  fs::create_directory(root.path() / "05_soil");
  const auto before = tree(root.path());

  process_options options;
  options.cwd = root.path() / "run";
  options.args = c.args;
  options.input = "0.23 1.0 52.0 2.0 1\n2010 7 1 20.0 70.0 8.0 3.0 1.5\n";
  const process_result r = test_support::run_process(c.prog.binary, options);

  ASSERT_TRUE(r.exited_with(0)) << r.describe();
  EXPECT_EQ(r.err, "");
  if (c.usage) {
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + c.prog.name, 0), 0u) << r.out;
    for (const char* heading : {"\nReads:\n", "\nWrites:\n", "\nOptions:\n", "\nExit status: "}) {
      EXPECT_NE(r.out.find(heading), std::string::npos) << heading << " in\n" << r.out;
    }
    EXPECT_NE(r.out.find("  --version  "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    // Terminals and the man page's source keep to 80 columns.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  } else {
    // The package's name, and the version the tools read from the build's file.
    EXPECT_EQ(r.out, std::string(c.prog.name) + " (hydro-exercises) " + build_version() + "\n");
  }
  EXPECT_EQ(tree(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(every_program, flag_answer, testing::ValuesIn(flag_cases()), case_name);

// The version tells builds apart and is a Debian upstream version as it stands: the release,
// then the commit (when built from a checkout) and the mark of the compile flags.
TEST(build_version, is_the_release_with_the_commit_and_the_flags_mark) {
  const std::regex shape(R"(\+(git[0-9]+\.g[0-9a-f]{7,}(\.dirty)?\.)?f[0-9a-f]{8})");
  const std::string version = build_version();
  const std::string release = HYDRO_RELEASE;
  ASSERT_EQ(version.rfind(release, 0), 0u) << version;
  EXPECT_TRUE(std::regex_match(version.substr(release.size()), shape)) << version;
}

// An answer that standard output refuses is not a success.
TEST(flag_answer_refused, a_full_standard_output_ends_with_status_one_and_says_so) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  for (const auto& p : programs) {
    for (const char* flag : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(p.name) + " " + flag);
      test_support::temp_folder folder;
      process_options options;
      options.cwd = folder.path();
      options.args = {flag};
      options.output_file = "/dev/full";
      const process_result r = test_support::run_process(p.binary, options);
      EXPECT_TRUE(r.exited_with(1)) << r.describe();
      EXPECT_EQ(r.err, std::string(p.name) + ": standard output: " + std::strerror(ENOSPC) + "\n");
      EXPECT_TRUE(fs::is_empty(folder.path()));
    }
  }
}

// Arguments that are not one of the flags: the run is the one without arguments, byte for byte.
const std::vector<std::string> ignored_args = {"--frobnicate", "-x", "help", "parameter.txt"};

void expect_same_run(const process_result& plain, const process_result& with_args) {
  EXPECT_FALSE(plain.timed_out);
  EXPECT_EQ(with_args.status, plain.status) << with_args.describe();
  EXPECT_EQ(with_args.out, plain.out);
  EXPECT_EQ(with_args.err, plain.err);
}

TEST(other_arguments, filter_programs_run_as_without) {
  std::string grid;
  for (int i = 0; i < 200 * 200; ++i) {
    grid += (i % 7 == 0 ? "-950.0" : std::to_string(i % 50)) + (i % 200 == 199 ? "\n" : " ");
  }
  struct row {
    program prog;
    std::string input;
  };
  const row rows[] = {
      {programs[1], test_support::read_file(EXAMPLES_DIR "/evapday/worked_run.txt")},
      {programs[2], test_support::read_file(EXAMPLES_DIR "/grid/tenths.txt")},
      {programs[3], grid},
      {programs[3], "1.0 2.0\n"},  // short input: the same failure report and abort
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.prog.name);
    test_support::temp_folder folder;
    process_options options;
    options.cwd = folder.path();
    options.input = r.input;
    const process_result plain = test_support::run_process(r.prog.binary, options);
    options.args = ignored_args;
    const process_result with_args = test_support::run_process(r.prog.binary, options);
    expect_same_run(plain, with_args);
    EXPECT_NE(plain.out + plain.err, "");
  }
}

TEST(other_arguments, soilcol_writes_the_same_files_as_without) {
  const soilcol_test::run_file run{.iz = "50", .tmax = "10000"};
  const soilcol_test::run_folder plain_folder({}, run), args_folder({}, run);
  const process_result plain = test_support::run_process(SOILCOL_PROGRAM, plain_folder.options());
  process_options options = args_folder.options();
  options.args = ignored_args;
  const process_result with_args = test_support::run_process(SOILCOL_PROGRAM, options);

  ASSERT_TRUE(plain.exited_with(0)) << plain.describe();
  expect_same_run(plain, with_args);
  EXPECT_EQ(args_folder.entries(), plain_folder.entries());
  for (const char* name : {"log.txt", "balance.txt", "steady.txt", "steady.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(args_folder.read(name), plain_folder.read(name));
  }
}

}  // namespace
