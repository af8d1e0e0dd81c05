// Two hundred soilcol runs, each ended by a signal at a random moment: half while the column
// steps, half around the final write of a long column. Every run ends within a bounded time and
// leaves each file with its whole earlier content or new records in whole, never a mix; a
// profile is old or complete, and no temporary file is left by an end the process saw.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "end_support.hpp"

namespace {

using namespace faults;
using namespace ends;
using namespace std::chrono_literals;
using test_support::process_result;


std::string old_log() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "an earlier run's log, line " + std::to_string(i) + "\n";
  return text;
}

struct run_kind {
  const char* name;
  run_values values;
  int runs;
  int latest_ms;  // the signal comes after 0 .. latest_ms milliseconds
};

run_values values_of(const std::string& iz, const std::string& tmax) {
  run_values v;
  v.iz = iz;
  v.tmax = tmax;
  return v;
}

// The stepping run lasts about half a second; the long column's final write about a tenth, so
// the latest signals of each kind come near or after the end.
const run_kind kinds[] = {
    {"stepping", values_of("20", "4000000"), 100, 400},
    {"final_write", values_of("50000", "0"), 100, 100},
};

const int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

// How a run may end: finished before the signal, by the signal's default action (before the
// handlers are installed, or for a signal the layer leaves alone), or as the layer ends on it.
std::string ending_of(const process_result& r, int signal) {
  if (r.exited_with(0) && r.err.empty()) return "finished";
  if (r.killed_by(signal) && r.err.empty()) return "default action";
  if (ends::layer_handles(signal) && ends::ended_as_the_signal_says(r, signal) &&
      r.err == ends::signal_message(signal)) {
    return "ended by the layer";
  }
  return "";
}

void check_files_left(const run_folder& folder, const std::string& old, const ends::normal_files& reference,
                      const std::string& ending) {
  const ends::cut killed = ending == "default action" ? ends::cut::at_a_record_or_a_page : ends::cut::at_a_record;
  const std::string log = folder.read("log.txt");
  EXPECT_TRUE(ends::is_old_or_whole_new_prefix(log, old, reference.log, killed)) << "log.txt";
  const std::string txt = folder.read("steady.txt");
  const std::string tmp = folder.read("steady.tmp");
  EXPECT_TRUE(txt == old_steady || txt == reference.profile) << "steady.txt is neither profile";
  EXPECT_TRUE(tmp == old_steady || tmp == reference.profile) << "steady.tmp is neither profile";
  if (tmp == reference.profile) {
    EXPECT_EQ(txt, reference.profile) << "steady.tmp written before steady.txt";
  }
  if (ending == "finished") {
    EXPECT_EQ(log, reference.log);
    EXPECT_EQ(tmp, reference.profile);
  }
  const std::set<std::string> left = ends::temporary_files(folder.run_dir());
  if (ending != "default action") {
    EXPECT_TRUE(left.empty()) << *left.begin() << " left behind";
    return;
  }
  // Never read: its content only has to be the beginning of the profile.
  EXPECT_LE(left.size(), 1u);
  for (const std::string& name : left) {
    EXPECT_TRUE(ends::is_whole_record_prefix(folder.read(name), reference.profile, killed)) << name;
  }
}

TEST(soak, two_hundred_runs_ended_at_random_leave_every_file_old_or_whole) {
  const std::string old = old_log();
  std::mt19937 random(20261231);
  std::map<std::string, int> endings;
  int runs = 0;
  for (const run_kind& kind : kinds) {
    const ends::normal_files reference = ends::normal_run_files(kind.values);
    std::uniform_int_distribution<int> delay(0, kind.latest_ms);
    for (int i = 0; i < kind.runs; ++i, ++runs) {
      const int signal = signals[runs % std::size(signals)];
      const int after = delay(random);
      SCOPED_TRACE(std::string(kind.name) + " run " + std::to_string(i) + ": " + strsignal(signal) +
                   " after " + std::to_string(after) + " ms");
      run_folder folder(soil_values{}, kind.values);
      folder.write("log.txt", old);
      folder.write("steady.txt", old_steady);
      folder.write("steady.tmp", old_steady);
      ends::child_options o;
      o.cwd = folder.run_dir();
      ends::child run(soilcol, o);
      std::this_thread::sleep_for(std::chrono::milliseconds(after));
      run.send(signal);
      const process_result r = run.wait(30s);
      ASSERT_FALSE(r.timed_out) << "hung: " << r.describe();
      const std::string ending = ending_of(r, signal);
      ASSERT_FALSE(ending.empty()) << "ended in no way a run may end: " << r.describe();
      check_files_left(folder, old, reference, ending);
      const bool txt_new = folder.read("steady.txt") == reference.profile;
      const bool tmp_new = folder.read("steady.tmp") == reference.profile;
      ++endings[std::string(kind.name) + ", " + ending + ", " +
                (tmp_new ? "both profiles new" : txt_new ? "steady.txt new" : "profiles old")];
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::cout << runs << " runs\n";
  for (const auto& [how, count] : endings) std::cout << how << ": " << count << " runs\n";
}

}  // namespace
