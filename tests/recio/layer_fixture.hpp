// A fresh layer for each test, with a writing unit whose records the test can read back and a
// reading unit fed from text; failures arrive as exceptions.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "recio/recio.hpp"
#include "recio/testing.hpp"

constexpr int out_unit = 7;
constexpr int in_unit = 8;

class layer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    recio::testing::start_layer();
    out_ = open_memstream(&out_text_, &out_size_);
    recio::testing::attach_stream(out_unit, out_, true);
  }
  void TearDown() override {
    recio::testing::close_all();
    std::fclose(out_);
    std::free(out_text_);
    if (in_ != nullptr) std::fclose(in_);
  }

  std::string written() {
    std::fflush(out_);
    return std::string(out_text_, out_size_);
  }

  // The unit in_unit reads this text from its start.
  void feed(const std::string& text) {
    if (in_ != nullptr) std::fclose(in_);
    in_ = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in_);
    std::rewind(in_);
    recio::testing::attach_stream(in_unit, in_, false);
  }

  // The rest of the input after the statements so far.
  std::string unread() {
    std::string rest;
    for (int c; (c = std::fgetc(in_)) != EOF;) rest.push_back(static_cast<char>(c));
    return rest;
  }

  recio::testing::failure_capture capture_;

 private:
  std::FILE* out_ = nullptr;
  char* out_text_ = nullptr;
  std::size_t out_size_ = 0;
  std::FILE* in_ = nullptr;
};

// Runs a statement that must fail and answers what fail_run was given.
template <class Statement>
recio::testing::run_failure failure_of(Statement statement) {
  try {
    statement();
  } catch (const recio::testing::run_failure& failure) {
    return failure;
  }
  return {9999, "no failure"};
}
