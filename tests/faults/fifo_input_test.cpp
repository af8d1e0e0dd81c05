// Input files that are FIFOs: soilcol reads them to their end, when the writer closes, as it
// reads regular files, instead of waiting for an end that its own write end would hold off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "end_support.hpp"

namespace {

using namespace faults;
using namespace std::chrono_literals;
using test_support::process_result;

// Writes the text into a FIFO once a reader has it open, then closes it; gives up after a
// bounded time, so that a reader that never comes fails the test instead of hanging it.
class fifo_writer {
 public:
  fifo_writer(const fs::path& fifo, std::string text)
      : thread_([fifo, text = std::move(text), this] {
          const auto until = std::chrono::steady_clock::now() + 20s;
          int fd = -1;
          while (fd < 0 && std::chrono::steady_clock::now() < until) {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO: no reader yet
            if (fd < 0) std::this_thread::sleep_for(1ms);
          }
          if (fd < 0) return;
          fcntl(fd, F_SETFL, 0);
          written_ = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
          close(fd);
        }) {}
  ~fifo_writer() {
    if (thread_.joinable()) thread_.join();
  }
  fifo_writer(const fifo_writer&) = delete;
  fifo_writer& operator=(const fifo_writer&) = delete;
  bool written() {
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  bool written_ = false;
  std::thread thread_;
};

struct fifo_case {
  const char* name;
  std::vector<std::string> fifos;  // named relative to the run folder
  std::size_t lines;               // the writer sends this many of the file's lines
  std::string err;                 // empty: a normal end
};

std::string first_lines(const std::string& text, std::size_t n) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < n && end != std::string::npos; ++i) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return end == std::string::npos ? text : text.substr(0, end);
}

void PrintTo(const fifo_case& c, std::ostream* os) { *os << c.name; }

class fifo_input : public ::testing::TestWithParam<fifo_case> {};

TEST_P(fifo_input, is_read_to_the_end_its_writer_gives) {
  const fifo_case& c = GetParam();
  run_values values;
  const ends::normal_files reference = ends::normal_run_files(values);
  run_folder folder(soil_values{}, values);
  std::vector<std::unique_ptr<fifo_writer>> writers;
  for (const std::string& name : c.fifos) {
    const std::string text = first_lines(folder.read(name), c.lines);
    const fs::path path = folder.run_dir() / name;
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << name;
    writers.push_back(std::make_unique<fifo_writer>(path, text));
  }
  ends::child_options o;
  o.cwd = folder.run_dir();
  ends::child run(soilcol, o);
  const process_result r = run.wait(30s);
  ASSERT_FALSE(r.timed_out) << "still waiting for the end of a FIFO: " << r.describe();
  for (auto& w : writers) EXPECT_TRUE(w->written());
  EXPECT_EQ(r.err, c.err);
  if (!c.err.empty()) {
    // A short file ends with the report of its end, as a short regular file does.
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"parameter.txt"}));
    return;
  }
  EXPECT_TRUE(r.exited_with(0)) << r.describe();
  EXPECT_EQ(r.out, reference.out);
  EXPECT_EQ(folder.read("log.txt"), reference.log);
  EXPECT_EQ(folder.read("steady.txt"), reference.profile);
}

std::string end_of_file_report(const std::string& unit) {
  return failure_report("list in: end of file", {.unit = unit});
}

const fifo_case cases[] = {
    {"soil_file", {"../05_soil/parameter.txt"}, 8, ""},
    {"run_file", {"parameter.txt"}, 5, ""},
    {"both", {"../05_soil/parameter.txt", "parameter.txt"}, 8, ""},
    {"soil_file_of_three_lines", {"../05_soil/parameter.txt"}, 3,
     end_of_file_report("unit 10 named ../05_soil/parameter.txt")},
    {"run_file_of_three_lines", {"parameter.txt"}, 3, end_of_file_report("unit 11 named parameter.txt")},
};

INSTANTIATE_TEST_SUITE_P(soilcol_fault, fifo_input, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
