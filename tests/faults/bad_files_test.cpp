// soilcol's files in the wrong shape: a missing soil folder, folders where files belong, and a
// log that cannot be written. Each run ends with the layer's report and an abort, and leaves
// every file as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "fault_support.hpp"

namespace {

using namespace faults;
using test_support::process_result;

const std::string old_log = "the log of an earlier run\n";
const std::string old_steady = "   0  0.4000000000  -0.1000000000E-07\n";
const std::string soil_unit = unit_named(10, "../05_soil/parameter.txt");

// The first header record of the log cannot be written; the report names the file.
const std::string log_report =
    failure_report("write start: can't write file",
                   {.unit = unit_named(20, "log.txt"), .layout = "(A,E17.10)",
                    .kind = "writing sequential formatted external"});


struct bad_file_case {
  const char* name;
  run_values values;
  std::function<void(const run_folder&)> spoil;
  std::string err;
  // The run folder's entries and log afterwards; the profile files are never reached.
  std::set<std::string> entries;
  std::string log;  // empty: the log holds the new header only
  std::set<std::string> beside = {"05_soil", "run"};  // the entries next to the run folder
};

void PrintTo(const bad_file_case& c, std::ostream* os) { *os << c.name; }

run_values restart() {
  run_values r;
  r.cnt = "2";
  return r;
}

void replace_by_folder(const fs::path& file) {
  fs::remove(file);
  fs::create_directory(file);
}

const std::set<std::string> usual = {"log.txt", "parameter.txt", "steady.txt"};

const bad_file_case cases[] = {
    // Without the folder "../05_soil" the soil file cannot even be created: open_unit itself
    // fails, before any transfer statement. The unit already holds the name it was opened
    // with, so the report names the file.
    {"missing_soil_folder", {}, [](const run_folder& f) { fs::remove_all(f.root() / "05_soil"); },
     failure_report("open: No such file or directory",
                    {.unit = soil_unit, .layout = "",
                     .kind = "writing direct unformatted external"}),
     usual, old_log, {"run"}},
    {"soil_file_is_a_folder", {},
     [](const run_folder& f) { replace_by_folder(f.root() / "05_soil" / "parameter.txt"); },
     failure_report("list in: Is a directory", {.unit = soil_unit}), usual, old_log},
    {"run_file_is_a_folder", {},
     [](const run_folder& f) { replace_by_folder(f.run_dir() / "parameter.txt"); },
     failure_report("list in: Is a directory", {.unit = unit_named(11, "parameter.txt")}), usual,
     old_log},
    {"start_profile_is_a_folder", restart(),
     [](const run_folder& f) { fs::create_directory(f.run_dir() / "steady.tmp"); },
     failure_report("list in: Is a directory", {.unit = unit_named(30, "steady.tmp")}),
     {"log.txt", "parameter.txt", "steady.tmp", "steady.txt"}, ""},
    // A folder opens for reading only; the first record then cannot switch the unit to writing,
    // which leaves the unit without its file.
    {"log_is_a_folder", {}, [](const run_folder& f) { replace_by_folder(f.run_dir() / "log.txt"); },
     log_report, usual, "(folder)"},
};

class bad_file : public ::testing::TestWithParam<bad_file_case> {};

TEST_P(bad_file, reports_aborts_and_leaves_the_files) {
  const bad_file_case& c = GetParam();
  const run_folder folder(soil_values{}, c.values);
  folder.write("log.txt", old_log);
  folder.write("steady.txt", old_steady);
  c.spoil(folder);
  const process_result r = folder.run_soilcol();
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(folder.entries(), c.entries);
  EXPECT_EQ(folder.read("steady.txt"), old_steady);
  if (c.log == "(folder)") {
    EXPECT_TRUE(fs::is_directory(folder.run_dir() / "log.txt"));
  } else if (c.log.empty()) {
    EXPECT_EQ(folder.lines("log.txt").size(), 16u);
  } else {
    EXPECT_EQ(folder.read("log.txt"), c.log);
  }
  // Nothing appears beside the run folder either.
  EXPECT_EQ(folder.entries_beside(), c.beside);
}

INSTANTIATE_TEST_SUITE_P(soilcol, bad_file, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-only log opens for reading only, and the first header record cannot switch it to
// writing: the report comes before any record, and the log keeps what it held.
TEST(read_only_log, is_reported_at_its_first_record_and_kept) {
  const run_folder folder(soil_values{}, run_values{});
  folder.write("log.txt", old_log);
  read_only locked(folder.run_dir() / "log.txt");
  if (!locked.in_force()) GTEST_SKIP() << "no way to make a file refuse writes here";
  const process_result r = folder.run_soilcol();
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, log_report);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(folder.read("log.txt"), old_log);
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"log.txt", "parameter.txt"}));
}

}  // namespace
