// A file's whole text, read and written as bytes, for the benchmarks' run folders.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

inline std::string contents_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace bench
