// Units on real files: the three attempts of open_unit, the cut at close, the preconnected units.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "layer_fixture.hpp"
#include "process.hpp"
#include "read_only.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

class units : public layer_test {
 protected:
  temp_folder folder;
  std::string file(const std::string& name) { return (folder.path() / name).string(); }

  // A write whose unit cannot be switched to writing: refused at its begin, the unit left
  // unconnected (its close touches no stream), the file as it was.
  void expect_write_refused(int number, const std::string& name, const std::string& content) {
    auto f = failure_of([number] { recio::write_record(number, "(I4)", 1); });
    EXPECT_EQ(f.number, 127);
    EXPECT_EQ(f.label, "write start");
    EXPECT_NO_THROW(recio::close_unit(number));
    EXPECT_EQ(read_file(file(name)), content);
  }
};

TEST_F(units, rewriting_an_existing_file_leaves_exactly_the_new_records) {
  write_file(file("log.txt"), std::string(10000, 'o') + "\n");
  recio::open_unit(20, file("log.txt"));
  recio::write_record(20, "(A,I7)", "# iz     = ", 100);
  recio::write_record(20, "(A,I7)", "# tmax   = ", 5);
  recio::close_unit(20);
  EXPECT_EQ(read_file(file("log.txt")), "# iz     =     100\n# tmax   =       5\n");
}

TEST_F(units, a_missing_file_is_created_empty_and_its_first_read_meets_the_end) {
  recio::open_unit(10, file("parameter.txt"));
  EXPECT_TRUE(fs::exists(file("parameter.txt")));
  double r0 = 0;
  auto f = failure_of([&] { recio::read_values(10, r0); });
  EXPECT_EQ(f.number, -1);
  EXPECT_EQ(f.label, "list in");
  recio::close_unit(10);
  EXPECT_EQ(fs::file_size(file("parameter.txt")), 0u);
}

TEST_F(units, a_created_file_not_reopenable_for_reading_fails_the_read) {
  recio::open_unit(30, file("steady.tmp"));  // created for writing only
  fs::remove(file("steady.tmp"));
  double th = 0;
  auto f = failure_of([&] { recio::read_values(30, th); });
  EXPECT_EQ(f.number, 126);
  EXPECT_EQ(f.label, "read start");
  // The unit lost its stream with the failed reopening; closing it must not touch the stream.
  EXPECT_NO_THROW(recio::close_unit(30));
}

// A unit whose stream was not opened for the new direction reopens its file at its position:
// read-write, or, for reading, read-only when that is all the file allows.
TEST_F(units, a_write_only_unit_reopens_a_file_since_made_read_only_for_reading) {
  recio::open_unit(30, file("steady.tmp"));  // missing: created for writing only
  write_file(file("steady.tmp"), "7\n");
  test_support::read_only locked(file("steady.tmp"));
  if (!locked.in_force()) GTEST_SKIP() << "no way to make a file read-only here";
  std::int32_t n = 0;
  recio::read_values(30, n);
  EXPECT_EQ(n, 7);
  expect_write_refused(30, "steady.tmp", "7\n");  // read-only now: no way back to writing
}

TEST_F(units, a_read_only_unit_whose_file_stays_read_only_cannot_write) {
  write_file(file("ro.txt"), "3\n");
  test_support::read_only locked(file("ro.txt"));
  if (!locked.in_force()) GTEST_SKIP() << "no way to make a file read-only here";
  recio::open_unit(11, file("ro.txt"));
  expect_write_refused(11, "ro.txt", "3\n");
}

TEST_F(units, a_write_only_unit_reopened_read_write_stays_where_its_writing_stopped) {
  recio::open_unit(30, file("steady.tmp"));  // missing: created for writing only
  recio::write_record(30, "(I4)", 5);
  std::int32_t n = 0;
  auto f = failure_of([&] { recio::read_values(30, n); });  // reads on after the record
  EXPECT_EQ(f.number, -1);
  EXPECT_EQ(f.label, "list in");
  recio::write_record(30, "(I4)", 6);  // read-write now: writing goes on at the end
  recio::close_unit(30);
  EXPECT_EQ(read_file(file("steady.tmp")), "   5\n   6\n");
}

TEST_F(units, an_existing_file_is_read_from_its_start_and_kept) {
  write_file(file("p.txt"), "0.40   note\n1.0E-5\n");
  double a = 0, b = 0;
  recio::open_unit(10, file("p.txt   "));  // trailing blanks are no part of the name
  recio::read_values(10, a);
  recio::read_values(10, b);
  recio::close_unit(10);
  EXPECT_EQ(a, 0.40);
  EXPECT_EQ(b, 1.0e-5);
  EXPECT_EQ(read_file(file("p.txt")), "0.40   note\n1.0E-5\n");
}

TEST_F(units, a_read_only_file_is_still_read) {
  write_file(file("ro.txt"), "3\n");
  test_support::read_only locked(file("ro.txt"));
  if (!locked.in_force()) GTEST_SKIP() << "no way to make a file read-only here";
  std::int32_t n = 0;
  recio::open_unit(11, file("ro.txt"));
  recio::read_values(11, n);
  recio::close_unit(11);
  EXPECT_EQ(n, 3);
}

TEST_F(units, opening_the_same_name_again_keeps_the_connection) {
  write_file(file("p.txt"), "1\n2\n");
  std::int32_t a = 0, b = 0;
  recio::open_unit(10, file("p.txt"));
  recio::read_values(10, a);
  recio::open_unit(10, file("p.txt"));
  recio::read_values(10, b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

TEST_F(units, a_missing_folder_fails_the_open_with_the_system_error) {
  auto f = failure_of([&] { recio::open_unit(10, file("no-such/parameter.txt")); });
  EXPECT_EQ(f.number, ENOENT);
  EXPECT_EQ(f.label, "open");
}

TEST_F(units, open_refuses_bad_unit_numbers_and_empty_names) {
  struct row {
    int line;
    int unit;
    std::string name;
    int number;
  } rows[] = {
      {__LINE__, 100, "x", 101},
      {__LINE__, -1, "x", 101},
      {__LINE__, 10, "", 107},
      {__LINE__, 10, "    ", 107},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    auto f = failure_of([&] { recio::open_unit(r.unit, r.name); });
    EXPECT_EQ(f.number, r.number);
    EXPECT_EQ(f.label, "open");
  }
  std::int32_t n = 0;
  auto read_bad = failure_of([&] { recio::read_values(100, n); });
  EXPECT_EQ(read_bad.number, 101);
  EXPECT_EQ(read_bad.label, "stler");
}

TEST_F(units, closing_an_unknown_or_unconnected_unit_does_nothing) {
  EXPECT_NO_THROW(recio::close_unit(100));
  EXPECT_NO_THROW(recio::close_unit(-1));
  EXPECT_NO_THROW(recio::close_unit(42));
}

TEST_F(units, closing_a_preconnected_unit_leaves_its_stream_open) {
  recio::close_unit(6);
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
  EXPECT_EQ(std::fflush(stdout), 0);
}

TEST_F(units, a_long_file_name_is_kept_whole) {
  std::string name(250, 'n');
  recio::open_unit(40, file(name));
  recio::write_record(40, "(I4)", 1);
  recio::close_unit(40);
  EXPECT_EQ(read_file(file(name)), "   1\n");
}

}  // namespace
