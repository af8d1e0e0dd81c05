// Temporary run folders for whole-program runs of soilcol.
#include "run_folder.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace soilcol_test {

run_folder::run_folder() : run_folder(std::filesystem::path()) {}

run_folder::run_folder(const std::filesystem::path& root)
    : root_(root.empty() ? folder_.path() : root) {
  std::filesystem::create_directory(root_ / "run");
  std::filesystem::create_directory(root_ / "05_soil");
}

void run_folder::write_soil(const soil_file& s) const {
  write("../05_soil/parameter.txt", s.r0 + "    r0: reference flux\n" + s.thmin + "    thmin\n" +
                                        s.thmax + "    thmax: saturation\n" + s.th0 + "    th0\n" +
                                        s.kv + "    kv\n" + s.d0 + "    d0\n" + s.dth0 +
                                        "    dth0\n" + s.p + "    p: inflow multiplier\n");
}

void run_folder::write_run(const run_file& r) const {
  write("parameter.txt", r.dz + "\n" + r.iz + "\n" + r.dt + "\n" + r.tmax + "\n" + r.cnt + "\n");
}

void run_folder::write(const std::string& name, const std::string& text) const {
  std::ofstream out(run_dir() / name, std::ios::binary | std::ios::trunc);
  out << text;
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

bool run_folder::exists(const std::string& name) const {
  return std::filesystem::exists(run_dir() / name);
}

process_result run_folder::run_soilcol() const { return run_program(SOILCOL_BINARY); }

test_support::process_options run_folder::options() const {
  test_support::process_options o;
  o.cwd = run_dir();
  return o;
}

process_result run_folder::run_program(const std::filesystem::path& program) const {
  return test_support::run_process(program, options());
}

std::set<std::string> run_folder::entries() const {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(run_dir())) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no newline>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace soilcol_test
