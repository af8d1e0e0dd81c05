// A small program on the layer whose run ends the way its argument names, for the tests of
// failure reports, stop texts and signals.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "recio/recio.hpp"

namespace {

std::string mode;

// Tells the test that the records are handed to the layer, without touching its streams.
void mark_ready() { close(open("ready", O_WRONLY | O_CREAT, 0644)); }

void body() {
  if (mode == "read-stdin") {
    double v = 0;
    std::int32_t n = 0;
    recio::read_values(5, v, n);
    recio::write_record(6, "(F6.1,I4)", v, n);
  } else if (mode == "stop-42") {
    recio::stop_run("42");
  } else if (mode == "fail-133") {
    recio::fail_run(133, "test");
  } else if (mode == "fail-with-own-line") {
    recio::fail_run(recio::failure::subscript_out_of_bounds, "test", "ends_program: a line of its own");
  } else if (mode == "open-fails") {
    recio::open_unit(10, "no-such-folder/parameter.txt");
  } else if (mode == "too-complicated") {
    std::string layout = "(";
    for (int i = 0; i < 150; ++i) layout += "I1,";
    layout += ")";
    recio::write_record(6, layout, 1);
  } else if (mode == "write-file-then-idle") {
    // Records on a named unit and on standard output, then a long wait for a signal.
    recio::open_unit(20, "log.txt");
    for (std::int32_t i = 1; i <= 3; ++i) recio::write_record(20, "(I4)", i);
    mark_ready();
    for (;;) pause();
  } else if (mode == "write-forever") {
    // Records as fast as they go: a signal lands inside a statement most of the time.
    recio::open_unit(20, "log.txt");
    mark_ready();
    for (std::int32_t i = 0;; ++i) recio::write_record(20, "(I9,A)", i, " abcdefghijklmnopqrstuvwxyz");
  } else if (mode == "two-files-left-open") {
    // Both units are left for the end of the run to close; the first one is refused.
    recio::open_unit(20, "refused.txt");
    recio::open_unit(21, "kept.txt");
    recio::write_record(20, "(I4)", 1);
    recio::write_record(21, "(I4)", 2);
    recio::stop_run();
  } else if (mode == "long-record-then-limit") {
    // A record longer than any stream buffer (the layer's room is at most 1 MiB), then short
    // records until the file-size limit refuses one: the cut goes back to the end of the long
    // record, which reached the file.
    const rlim_t bytes = (1 << 20) + 1000;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    recio::open_unit(20, "long.txt");
    recio::write_record(20, "(I4)", 1);
    recio::write_record(20, "(A)", std::string(1 << 20, 'x'));
    for (std::int32_t i = 0;; ++i) recio::write_record(20, "(I4)", i % 1000);
  } else if (mode == "storage-refused") {
    // The main routine's own storage is refused after a record is written.
    recio::open_unit(20, "log.txt");
    recio::write_record(20, "(I4)", 1);
    throw std::bad_alloc();
  } else if (mode == "write-lines") {
    for (std::int32_t i = 1; i <= 3; ++i) recio::write_record(6, "(I4)", i);
  }
}

}  // namespace

int main(int argc, char** argv) {
  mode = argc > 1 ? argv[1] : "";
  recio::run_program(argc, argv, body);
}
