// The lists of soilcol's outputs outside the program follow the registry: each place that names
// the outputs (the README's table, the usage text, the sweep's row runner, the examples' script,
// the install rules and .gitignore) names every output file of run/run_files.hpp.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run/run_files.hpp"

namespace soilcol_test {
namespace {

// A place: the text from the first `begin` in the file to the next `end` after it (no end: to
// the end of the file), where every output is named as prefix + name + suffix.
struct output_list {
  int line;
  const char* path;  // from the top of the source tree
  const char* begin;
  const char* end;
  const char* prefix;
  const char* suffix;
};

const output_list places[] = {
    {__LINE__, "README.md", "| `soilcol` |", "\n", "`", "`"},
    {__LINE__, "soilcol/main.cpp", "\"Writes:\\n\"", "standard output", " ", ""},
    {__LINE__, "sweep/hydro_sweep/row_runner.py", "RUN_OUTPUTS = (", ")", "\"", "\""},
    {__LINE__, "examples/run_examples.sh", "rm -f \"$out/soilcol/run/\"{", "}", "", ""},
    {__LINE__, "examples/run_examples.sh", "echo \"soilcol:   ", "\n", "", ""},
    {__LINE__, "cmake/install_rules.cmake", "install(DIRECTORY examples/", ")", "PATTERN \"",
     "\" EXCLUDE"},
    {__LINE__, ".gitignore", "", nullptr, "\n/examples/soilcol/run/", "\n"},
};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(output_lists, every_place_names_every_output) {
  for (const output_list& place : places) {
    SCOPED_TRACE(place.line);
    const std::string text = file_text(std::string(SOURCE_DIR) + "/" + place.path);
    const std::size_t from = text.find(place.begin);
    ASSERT_NE(from, std::string::npos) << place.path << " has no " << place.begin;
    std::string list = text.substr(from);
    if (place.end != nullptr) {
      const std::size_t to = list.find(place.end, 1);
      ASSERT_NE(to, std::string::npos) << place.path << " has no end " << place.end;
      // The end's own text belongs to the place, so that a suffix may end with it.
      list.resize(to + std::string(place.end).size());
    }
    for (const soilcol::folder_file& f : soilcol::all_files) {
      if (!soilcol::is_output(f)) continue;
      const std::string named = place.prefix + std::string(f.name) + place.suffix;
      EXPECT_NE(list.find(named), std::string::npos)
          << place.path << " does not name " << f.name << " in:\n" << list;
    }
  }
}

}  // namespace
}  // namespace soilcol_test
