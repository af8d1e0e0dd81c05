// Temporary run folders for whole-program runs of soilcol.
#include "run_folder.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace soilcol_test {

namespace fs = std::filesystem;

namespace {

// Lays out "run" and "05_soil" under one root, writes parameter files there and starts programs
// with "run" as working directory. The constructors delegate in a chain: the root is picked and
// both folders are made first, and only then are files written. Names given to write, read and
// exists are joined to run_dir().
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

run_folder::run_folder() : run_folder(fs::path()) {}

// folder_ is declared before root_, so it is already built when its path is taken here; swapping
// the two members would break this.
run_folder::run_folder(const fs::path& root) : root_(root.empty() ? folder_.path() : root) {
  fs::create_directory(root_ / "run");
  fs::create_directory(root_ / "05_soil");
}

run_folder::run_folder(const soil_values& soil, const run_file& run, const fs::path& root)
    : run_folder(root) {
  write_soil(soil);
  write_run(run);
}

void run_folder::write_soil(const soil_values& s) const {
  // The path climbs out of "run", so that folder has to exist too before the soil file can be
  // opened.
  write("../05_soil/parameter.txt", soil_file_text(s));
}

void run_folder::write_run(const run_file& r) const {
  write("parameter.txt", r.dz + "\n" + r.iz + "\n" + r.dt + "\n" + r.tmax + "\n" + r.cnt + "\n");
}

void run_folder::write(const std::string& name, const std::string& text) const {
  std::ofstream out(run_dir() / name, std::ios::binary | std::ios::trunc);
  out << text;
  // One check covers a failed open as well, because output to a stream that did not open leaves it
  // failed.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string run_folder::read(const std::string& name) const {
  std::ifstream in(run_dir() / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> run_folder::lines(const std::string& name) const {
  return split_lines(read(name));
}

bool run_folder::exists(const std::string& name) const { return fs::exists(run_dir() / name); }

std::set<std::string> run_folder::entries() const { return names_in(run_dir()); }

std::set<std::string> run_folder::entries_beside() const { return names_in(root_); }

process_result run_folder::run_soilcol() const { return run_program(SOILCOL_PROGRAM); }

test_support::process_options run_folder::options() const {
  test_support::process_options o;
  o.cwd = run_dir();
  return o;
}

process_result run_folder::run_program(const fs::path& program) const {
  return test_support::run_process(program, options());
}

}  // namespace soilcol_test
