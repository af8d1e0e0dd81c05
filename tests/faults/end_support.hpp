// Pieces of the tests of what files hold after each end of a run: a child started with closed
// standard descriptors, a file-size limit or signals ignored, stopped at a chosen moment and
// waited for a bounded time; the checks of a file against what a normal run writes; a small
// private file system.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_support.hpp"
#include "process.hpp"

namespace ends {

namespace fs = std::filesystem;
using test_support::process_result;

// A one-node profile of an earlier run, and the texts of the reports on soilcol's output.
inline const std::string old_steady = "   0  0.4000000000  -0.1000000000E-07\n";
inline const std::string writing = "writing sequential formatted external";
inline const std::string profile_layout = "(I4,2X,F12.10,2X,E17.10)";
inline const std::string progress_layout = "(I4,A3,I4,3(2X,F12.10))";
inline const std::string balance_layout = "(I10,7(1X,E17.10))";

// What a standard descriptor of the child is.
enum class stream_setup {
  captured,  // a pipe the test reads (standard output and error) or /dev/null (standard input)
  closed,    // closed when the program starts
  file,      // the file given
  held,      // standard output only: a pipe whose read end the test holds (see output_reader)
};

struct child_options {
  fs::path cwd;
  stream_setup input = stream_setup::captured;
  fs::path input_file;
  stream_setup output = stream_setup::captured;
  fs::path output_file;
  stream_setup error = stream_setup::captured;
  fs::path error_file;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it
  std::optional<rlim_t> address_space_limit;  // RLIMIT_AS in bytes, as `ulimit -v` sets it
  std::optional<rlim_t> data_limit;           // RLIMIT_DATA in bytes, as `ulimit -d` sets it
  fs::path cgroup_procs;                  // the child moves itself into this cgroup (empty: none)
  std::vector<int> ignored_signals;       // ignored when the program starts
};

// A program started as a child; killed and reaped when the object goes.
class child {
 public:
  child(const fs::path& program, const child_options& options);
  ~child();
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  void send(int signal) const;
  // Waits at most the given time; a child still running then is killed and marked timed out.
  process_result wait(std::chrono::milliseconds at_most = std::chrono::seconds(60));
  // The read end of standard output set up as held; the test reads and closes it.
  int output_reader() const { return held_out_; }
  void close_output_reader();

 private:
  int pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int held_out_ = -1;
  bool reaped_ = false;
  process_result result_;
};

// Polls until the path exists, for at most the time given; false when it did not appear.
bool wait_for_path(const fs::path& path, std::chrono::milliseconds at_most);

// The signals that the layer ends a run on, with the message and status it ends with; any other
// signal ends the run by its default action, with nothing on standard error.
std::string signal_message(int signal);
bool ended_as_the_signal_says(const process_result& r, int signal);
bool layer_handles(int signal);

// What a normal run of the values writes: its log, its profile (steady.txt and steady.tmp are
// the same) and its standard output.
struct normal_files {
  std::string log, balance, profile, out;
};
normal_files normal_run_files(const faults::run_values& values);

// How a file written in place may end when the process is killed outright.
enum class cut {
  at_a_record,
  // The system stops a write between two pages when a signal kills the process (SIGKILL, or a
  // signal left at its default action): the last record may then end at a page's end.
  at_a_record_or_a_page,
};

// left is a prefix of full that ends at a record's end (an empty file is one), or at a page's
// end where the cut allows.
::testing::AssertionResult is_whole_record_prefix(const std::string& left, const std::string& full,
                                                  cut where = cut::at_a_record);

// What a file may hold after any end: its whole earlier content, or new records up to where
// the writing stopped.
::testing::AssertionResult is_old_or_whole_new_prefix(const std::string& left, const std::string& old,
                                                      const std::string& full,
                                                      cut where = cut::at_a_record);

// The size of the pages the system writes a file in.
std::size_t page_size();

// The temporary files of the replacement binding in a run folder.
std::set<std::string> temporary_files(const fs::path& run_dir);

// A small file system of its own, mounted in a mount namespace of this test process alone, so
// that nothing outside sees it and it goes with the process.
class private_tmpfs {
 public:
  private_tmpfs(const fs::path& where, const std::string& size);
  ~private_tmpfs();
  private_tmpfs(const private_tmpfs&) = delete;
  private_tmpfs& operator=(const private_tmpfs&) = delete;
  bool mounted() const { return mounted_; }

  // Takes every free block, then gives back the given number of bytes.
  void fill(std::size_t leave_free = 0) const;

 private:
  fs::path where_;
  bool mounted_ = false;
};

}  // namespace ends
