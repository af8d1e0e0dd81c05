// steady.txt and steady.tmp are written whole or not at all: a signal or a kill during the
// final write, a file-size limit and a full file system each leave the earlier profile in place
// (or the whole new one), never a part, and no temporary file piles up. The binding keeps the old
// file's mode and writes through a symbolic link.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "end_support.hpp"

namespace {

using namespace faults;
using namespace ends;
using namespace std::chrono_literals;
using test_support::process_result;


run_values column(const std::string& iz, const std::string& tmax = "0") {
  run_values v;
  v.iz = iz;
  v.tmax = tmax;
  return v;
}

// A column long enough that each profile file takes a good part of a second to write.
const run_values long_column = column("200000");

const ends::normal_files& long_column_reference() {
  static const ends::normal_files files = ends::normal_run_files(long_column);
  return files;
}

std::string system_text(int err) { return std::strerror(err); }

// ---- A signal during the final write -------------------------------------------------------

struct final_write_case {
  const char* name;
  int signal;
  const char* being_written;  // the profile file whose temporary file is there when it lands
};

void PrintTo(const final_write_case& c, std::ostream* os) { *os << c.name; }

class signal_during_final_write : public ::testing::TestWithParam<final_write_case> {};

TEST_P(signal_during_final_write, leaves_each_profile_old_or_whole_and_the_next_run_takes_over) {
  const final_write_case& c = GetParam();
  const ends::normal_files& reference = long_column_reference();
  run_folder folder(soil_values{}, long_column);
  folder.write("steady.txt", old_steady);
  folder.write("steady.tmp", old_steady);
  const std::string temporary = std::string(c.being_written) + ".part";

  child_options o;
  o.cwd = folder.run_dir();
  child run(soilcol, o);
  ASSERT_TRUE(ends::wait_for_path(folder.run_dir() / temporary, 20s)) << temporary << " never appeared";
  run.send(c.signal);
  const process_result r = run.wait(60s);
  ASSERT_FALSE(r.timed_out) << r.describe();
  EXPECT_TRUE(ends::ended_as_the_signal_says(r, c.signal)) << r.describe();
  EXPECT_EQ(r.err, ends::signal_message(c.signal));

  const bool txt_done = std::string(c.being_written) == "steady.tmp";
  EXPECT_EQ(folder.read("log.txt"), reference.log);
  EXPECT_EQ(folder.read("steady.txt"), txt_done ? reference.profile : old_steady);
  EXPECT_EQ(folder.read("steady.tmp"), old_steady);
  const std::set<std::string> left = ends::temporary_files(folder.run_dir());
  if (ends::layer_handles(c.signal)) {
    EXPECT_TRUE(left.empty()) << *left.begin() << " left behind";
  } else {
    // An end the process does not see leaves the one temporary file, the profile's beginning.
    EXPECT_TRUE(left.empty() || left == std::set<std::string>{temporary}) << left.size() << " left";
    if (!left.empty()) {
      EXPECT_TRUE(ends::is_whole_record_prefix(folder.read(temporary), reference.profile,
                                               ends::cut::at_a_record_or_a_page))
          << temporary;
    }
  }

  // The next run writes both profiles and takes over what was left.
  const process_result again = folder.run_soilcol();
  EXPECT_TRUE(again.exited_with(0)) << again.describe();
  EXPECT_EQ(folder.read("steady.txt"), reference.profile);
  EXPECT_EQ(folder.read("steady.tmp"), reference.profile);
  EXPECT_TRUE(ends::temporary_files(folder.run_dir()).empty());
}

const final_write_case final_write_cases[] = {
    {"kill_while_steady_txt", SIGKILL, "steady.txt"},
    {"kill_while_steady_tmp", SIGKILL, "steady.tmp"},
    {"terminate_while_steady_txt", SIGTERM, "steady.txt"},
    {"terminate_while_steady_tmp", SIGTERM, "steady.tmp"},
    {"interrupt_while_steady_txt", SIGINT, "steady.txt"},
    {"interrupt_while_steady_tmp", SIGINT, "steady.tmp"},
    {"quit_while_steady_tmp", SIGQUIT, "steady.tmp"},
    {"hangup_while_steady_txt", SIGHUP, "steady.txt"},
    {"user_signal_while_steady_tmp", SIGUSR1, "steady.tmp"},
};

INSTANTIATE_TEST_SUITE_P(soilcol, signal_during_final_write, ::testing::ValuesIn(final_write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Output the system refuses: a file-size limit, a full file system ----------------------

// What a refused run leaves: the log whole or cut back to whole records, each profile old or
// whole, and no temporary file.
struct refusal_case {
  const char* name;
  run_values values;
  std::size_t limit;            // file-size limit in bytes, or free bytes of the file system
  std::string err;
  bool log_whole;               // the log was complete before the refusal
  bool steady_txt_new;          // steady.txt was put in place before the refusal
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

void expect_left_after_refusal(const run_folder& folder, const refusal_case& c, const process_result& r) {
  const ends::normal_files reference = ends::normal_run_files(c.values);
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, c.err);
  const std::string log = folder.read("log.txt");
  if (c.log_whole) {
    EXPECT_EQ(log, reference.log);
  } else {
    EXPECT_TRUE(ends::is_whole_record_prefix(log, reference.log)) << "log.txt";
  }
  EXPECT_TRUE(ends::is_whole_record_prefix(folder.read("balance.txt"), reference.balance))
      << "balance.txt";
  EXPECT_EQ(folder.read("steady.txt"), c.steady_txt_new ? reference.profile : old_steady);
  EXPECT_EQ(folder.read("steady.tmp"), old_steady);
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt",
                                                     "steady.tmp", "steady.txt"}));
}

class file_size_limit : public ::testing::TestWithParam<refusal_case> {};

// As `(ulimit -f N; soilcol)` with SIGXFSZ ignored, so that the write itself is refused.
TEST_P(file_size_limit, is_reported_naming_the_file_and_leaves_files_old_or_whole) {
  const refusal_case& c = GetParam();
  run_folder folder(soil_values{}, c.values);
  folder.write("steady.txt", old_steady);
  folder.write("steady.tmp", old_steady);
  child_options o;
  o.cwd = folder.run_dir();
  o.file_size_limit = c.limit;
  o.ignored_signals = {SIGXFSZ};
  child run(soilcol, o);
  const process_result r = run.wait(60s);
  ASSERT_FALSE(r.timed_out) << r.describe();
  expect_left_after_refusal(folder, c, r);
  EXPECT_LE(folder.read("log.txt").size(), c.limit);
}

const std::string too_large = system_text(EFBIG);

const refusal_case size_cases[] = {
    {"log_refused_at_its_close", column("20"), 300,
     failure_report("close: " + too_large, {.unit = "unit 20 named log.txt", .layout = "", .kind = writing}),
     false, false},
    // The balance grows faster than the log (a longer record at every progress line).
    {"balance_refused_while_stepping", column("20", "4000000"), 2000,
     failure_report("write: " + too_large,
                    {.unit = "unit 21 named balance.txt", .layout = balance_layout, .kind = writing}),
     false, false},
    {"profile_refused_at_its_close", column("20"), 500,
     failure_report("close: " + too_large,
                    {.unit = "unit 40 named steady.txt", .layout = "", .kind = writing}),
     true, false},
    {"profile_refused_while_written", column("4000"), 100 * 1024,
     failure_report("write: " + too_large,
                    {.unit = "unit 40 named steady.txt", .layout = profile_layout, .kind = writing}),
     true, false},
};

INSTANTIATE_TEST_SUITE_P(soilcol, file_size_limit, ::testing::ValuesIn(size_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused write takes back only the records the stream still held: at most one buffer's room
// (the preferred block size of the file) below the limit, never what earlier flushes wrote.
TEST(file_size_limit_cut, keeps_every_record_an_earlier_flush_wrote) {
  const run_values values = column("20", "4000000");
  const std::string reference = ends::normal_run_files(values).balance;
  run_folder folder(soil_values{}, values);
  child_options o;
  o.cwd = folder.run_dir();
  constexpr std::size_t limit = 10 * 1024;
  o.file_size_limit = limit;
  o.ignored_signals = {SIGXFSZ};
  child run(soilcol, o);
  const process_result r = run.wait(60s);
  ASSERT_FALSE(r.timed_out) << r.describe();
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, failure_report("write: " + too_large, {.unit = "unit 21 named balance.txt",
                                                          .layout = balance_layout,
                                                          .kind = writing}));
  const std::string balance = folder.read("balance.txt");
  EXPECT_TRUE(ends::is_whole_record_prefix(balance, reference)) << "balance.txt";
  struct stat st {};
  ASSERT_EQ(stat((folder.run_dir() / "balance.txt").c_str(), &st), 0);
  const std::size_t room = static_cast<std::size_t>(st.st_blksize);
  EXPECT_GE(balance.size() + room, limit) << balance.size() << " bytes kept, room " << room;
}

class full_file_system : public ::testing::TestWithParam<refusal_case> {};

TEST_P(full_file_system, is_reported_naming_the_file_and_leaves_files_old_or_whole) {
  const refusal_case& c = GetParam();
  test_support::temp_folder scratch;
  ends::private_tmpfs small(scratch.path() / "fs", "2m");
  if (!small.mounted()) GTEST_SKIP() << "no private mount of a small file system here (needs root)";
  const run_folder folder(soil_values{}, c.values, scratch.path() / "fs");
  folder.write("log.txt", old_steady);
  folder.write("steady.txt", old_steady);
  folder.write("steady.tmp", old_steady);
  small.fill(c.limit);
  child_options o;
  o.cwd = folder.run_dir();
  child run(soilcol, o);
  const process_result r = run.wait(60s);
  ASSERT_FALSE(r.timed_out) << r.describe();
  expect_left_after_refusal(folder, c, r);
}

// A profile of 4001 nodes takes 38 pages. With 10 pages free steady.txt cannot be written; with
// 48, steady.txt is, and what it frees leaves too little for steady.tmp.
const std::string no_space = system_text(ENOSPC);
const refusal_case full_cases[] = {
    {"while_steady_txt_is_written", column("4000"), 10 * 4096,
     failure_report("write: " + no_space,
                    {.unit = "unit 40 named steady.txt", .layout = profile_layout, .kind = writing}),
     true, false},
    {"while_steady_tmp_is_written", column("4000"), 48 * 4096,
     failure_report("write: " + no_space,
                    {.unit = "unit 41 named steady.tmp", .layout = profile_layout, .kind = writing}),
     true, true},
};

INSTANTIATE_TEST_SUITE_P(soilcol, full_file_system, ::testing::ValuesIn(full_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the binding keeps and where it writes ----------------------------------------------

struct binding_case {
  const char* name;
  std::function<void(const run_folder&)> before;
  std::string err;  // empty: a normal end
  std::function<void(const run_folder&, const std::string& profile)> check;
};

void PrintTo(const binding_case& c, std::ostream* os) { *os << c.name; }

class profile_binding : public ::testing::TestWithParam<binding_case> {};

TEST_P(profile_binding, writes_the_profile_where_and_as_the_old_one_was) {
  const binding_case& c = GetParam();
  const run_values values = column("20");
  const std::string profile = ends::normal_run_files(values).profile;
  run_folder folder(soil_values{}, values);
  folder.write("steady.txt", old_steady);
  folder.write("steady.tmp", old_steady);
  c.before(folder);
  const process_result r = folder.run_soilcol();
  if (c.err.empty()) {
    EXPECT_TRUE(r.exited_with(0)) << r.describe();
  } else {
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(r.err, c.err);
  }
  c.check(folder, profile);
  EXPECT_TRUE(ends::temporary_files(folder.run_dir()).empty());
}

mode_t mode_of(const fs::path& file) {
  struct stat st {};
  stat(file.c_str(), &st);
  return st.st_mode & 07777;
}

const binding_case binding_cases[] = {
    {"keeps_the_old_mode",
     [](const run_folder& f) {
       chmod((f.run_dir() / "steady.txt").c_str(), 0640);
       chmod((f.run_dir() / "steady.tmp").c_str(), 0604);
     },
     "",
     [](const run_folder& f, const std::string& profile) {
       EXPECT_EQ(f.read("steady.txt"), profile);
       EXPECT_EQ(mode_of(f.run_dir() / "steady.txt"), 0640u);
       EXPECT_EQ(mode_of(f.run_dir() / "steady.tmp"), 0604u);
     }},
    {"writes_through_symbolic_links",
     [](const run_folder& f) {
       fs::create_directory(f.root() / "kept");
       test_support::write_file(f.root() / "kept" / "profile.dat", old_steady);
       fs::remove(f.run_dir() / "steady.txt");
       fs::create_symlink("../kept/profile.dat", f.run_dir() / "steady.txt");
       fs::remove(f.run_dir() / "steady.tmp");
       fs::create_symlink("next.dat", f.run_dir() / "steady.tmp");  // to a file not there yet
     },
     "",
     [](const run_folder& f, const std::string& profile) {
       EXPECT_TRUE(fs::is_symlink(f.run_dir() / "steady.txt"));
       EXPECT_TRUE(fs::is_symlink(f.run_dir() / "steady.tmp"));
       EXPECT_EQ(test_support::read_file(f.root() / "kept" / "profile.dat"), profile);
       EXPECT_EQ(f.read("next.dat"), profile);
       EXPECT_TRUE(ends::temporary_files(f.root() / "kept").empty());
     }},
    // A relative link is read from the folder of the link that holds it, link after link.
    {"follows_relative_links_from_their_own_folder",
     [](const run_folder& f) {
       fs::create_directory(f.run_dir() / "sub");
       fs::remove(f.run_dir() / "steady.txt");
       fs::create_symlink("sub/a", f.run_dir() / "steady.txt");
       fs::create_symlink("b", f.run_dir() / "sub" / "a");
     },
     "",
     [](const run_folder& f, const std::string& profile) {
       EXPECT_EQ(f.read("sub/b"), profile);
       EXPECT_TRUE(fs::is_symlink(f.run_dir() / "sub" / "a"));
       EXPECT_FALSE(f.exists("b"));
       EXPECT_TRUE(ends::temporary_files(f.run_dir() / "sub").empty());
     }},
    // The new profile is a new file: a second name of the old one keeps the old profile, so
    // that nothing reads a profile half written through it.
    {"replaces_a_hard_linked_profile_and_leaves_the_other_name_as_it_was",
     [](const run_folder& f) {
       fs::create_hard_link(f.run_dir() / "steady.txt", f.run_dir() / "kept.txt");
     },
     "",
     [](const run_folder& f, const std::string& profile) {
       EXPECT_EQ(f.read("steady.txt"), profile);
       EXPECT_EQ(f.read("kept.txt"), old_steady);
       EXPECT_EQ(fs::hard_link_count(f.run_dir() / "steady.txt"), 1u);
     }},
    // A link to a folder: the profile cannot be written there, and the report names the file.
    {"a_link_to_a_folder_is_refused_naming_the_file",
     [](const run_folder& f) {
       fs::create_directory(f.root() / "elsewhere");
       fs::remove(f.run_dir() / "steady.txt");
       fs::create_symlink("../elsewhere", f.run_dir() / "steady.txt");
     },
     failure_report("write start: can't write file",
                    {.unit = "unit 40 named steady.txt", .layout = profile_layout, .kind = writing}),
     [](const run_folder& f, const std::string&) {
       EXPECT_TRUE(fs::is_directory(f.root() / "elsewhere"));
       EXPECT_TRUE(fs::is_empty(f.root() / "elsewhere"));
       EXPECT_EQ(f.read("steady.tmp"), old_steady);
     }},
    {"takes_over_a_temporary_file_left_by_a_killed_run",
     [](const run_folder& f) { f.write("steady.txt.part", "   0  0.40000"); }, "",
     [](const run_folder& f, const std::string& profile) {
       EXPECT_EQ(f.read("steady.txt"), profile);
       EXPECT_EQ(f.read("steady.tmp"), profile);
     }},
    {"a_folder_where_the_temporary_file_goes",
     [](const run_folder& f) { fs::create_directory(f.run_dir() / "steady.tmp.part"); },
     failure_report("open: " + system_text(EISDIR),
                    {.unit = "unit 41 named steady.tmp", .layout = "", .kind = writing}),
     [](const run_folder& f, const std::string& profile) {
       EXPECT_EQ(f.read("steady.txt"), profile);
       EXPECT_EQ(f.read("steady.tmp"), old_steady);
       fs::remove(f.run_dir() / "steady.tmp.part");
     }},
};

INSTANTIATE_TEST_SUITE_P(soilcol, profile_binding, ::testing::ValuesIn(binding_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether another process holds the lock of the file at p (a run between creating its temporary
// file and locking it holds none yet).
bool locked_elsewhere(const fs::path& p) {
  const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // releases the lock where this took it
  return locked;
}

// Two folders whose steady.txt links to one file: while a run writes that file's temporary file,
// a run in the other folder does not take it over (the report names steady.txt), and the file
// ends as the first run's whole profile, never as a mix of the two.
TEST(profile_binding_shared, a_temporary_file_another_run_writes_is_left_alone) {
  const ends::normal_files& reference = long_column_reference();
  for (int attempt = 0; attempt < 5; ++attempt) {
    run_folder first_folder(soil_values{}, long_column);
    run_folder second_folder(soil_values{}, column("20"));
    const fs::path shared = first_folder.root() / "shared.dat";
    const fs::path part = first_folder.root() / "shared.dat.part";
    test_support::write_file(shared, old_steady);
    fs::create_symlink(shared, first_folder.run_dir() / "steady.txt");
    fs::create_symlink(shared, second_folder.run_dir() / "steady.txt");
    child_options o;
    o.cwd = first_folder.run_dir();
    child first(soilcol, o);
    ASSERT_TRUE(ends::wait_for_path(part, 20s)) << "shared.dat.part never appeared";
    first.send(SIGSTOP);
    // Written in full before it stopped, or stopped before it locked its new file: try again.
    if (!fs::exists(part) || !locked_elsewhere(part)) {
      first.send(SIGCONT);
      first.wait(60s);
      continue;
    }
    const process_result second = second_folder.run_soilcol();
    EXPECT_TRUE(second.killed_by(SIGABRT)) << second.describe();
    EXPECT_EQ(second.err, failure_report("open: " + system_text(EBUSY),
                                         {.unit = "unit 40 named steady.txt", .layout = "",
                                          .kind = writing}));
    EXPECT_EQ(test_support::read_file(shared), old_steady);
    EXPECT_TRUE(fs::exists(part));
    first.send(SIGCONT);
    const process_result r = first.wait(60s);
    EXPECT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(test_support::read_file(shared), reference.profile);
    EXPECT_FALSE(fs::exists(part));
    return;
  }
  FAIL() << "the first run was never stopped while it wrote the profile";
}

// A folder that takes no new file: the profile cannot be replaced, so it is not touched at all;
// the report names it. A profile that may not be written is bound in place and refused at its
// first record, as before.
TEST(profile_binding_refused, leaves_the_old_profile_untouched) {
  const run_values values = column("20");
  {
    run_folder folder(soil_values{}, values);
    // The log and balance of an earlier run are rewritten in place.
    folder.write("log.txt", old_steady);
    folder.write("balance.txt", old_steady);
    folder.write("steady.txt", old_steady);
    folder.write("steady.tmp", old_steady);
    test_support::read_only locked(folder.run_dir());
    if (!locked.in_force()) GTEST_SKIP() << "no way to make a folder refuse new files here";
    const process_result r = folder.run_soilcol();
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(r.err, failure_report("open: " + system_text(locked.refusal()),
                                    {.unit = "unit 40 named steady.txt", .layout = "", .kind = writing}));
    EXPECT_EQ(split_lines(folder.read("log.txt")).size(), 16u);
    EXPECT_EQ(folder.read("balance.txt"), ends::normal_run_files(values).balance);
    EXPECT_EQ(folder.read("steady.txt"), old_steady);
    EXPECT_EQ(folder.read("steady.tmp"), old_steady);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt",
                                                       "steady.tmp", "steady.txt"}));
  }
  {
    run_folder folder(soil_values{}, values);
    folder.write("steady.txt", old_steady);
    test_support::read_only locked(folder.run_dir() / "steady.txt");
    if (!locked.in_force()) GTEST_SKIP() << "no way to make a file refuse writes here";
    const process_result r = folder.run_soilcol();
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(r.err,
              failure_report("write start: can't write file",
                             {.unit = "unit 40 named steady.txt", .layout = profile_layout, .kind = writing}));
    EXPECT_EQ(folder.read("steady.txt"), old_steady);
    EXPECT_EQ(folder.entries(),
              (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt", "steady.txt"}));
  }
}

}  // namespace
