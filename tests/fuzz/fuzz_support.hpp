// Shared pieces of the fuzz harnesses: the fuzzer's bytes as a stream and as fields, the
// failures a harness accepts as designed ends, and a bound on the work a layout can ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "recio/testing.hpp"
#include "writing/layout.hpp"

namespace fuzz {

// Reports what broke and ends the process, which the fuzzer records as a crash with its input.
[[noreturn]] inline void finding(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "FINDING: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The fuzzer's bytes read front to back; past the end every field reads as zero.
class byte_reader {
 public:
  byte_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T>
  T value() {
    T v{};
    unsigned char raw[sizeof(T)] = {};
    for (auto& r : raw) r = byte();
    std::memcpy(&v, raw, sizeof(T));
    return v;
  }
  std::string_view text(std::size_t n) {
    n = n < size_ - at_ ? n : size_ - at_;
    std::string_view t(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return t;
  }
  std::string_view rest() { return text(size_ - at_); }
  bool empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A read-only stream over text; an empty text reads as an empty file.
inline std::FILE* stream_over(std::string_view text) {
  if (text.empty()) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<char*>(text.data()), text.size(), "r");
}

struct designed_failure {
  int number;
  const char* label;
};

// A failure is a designed end only when the layer's rules name it for this kind of statement.
inline void expect_designed(const recio::testing::run_failure& f,
                            std::initializer_list<designed_failure> allowed) {
  for (const designed_failure& a : allowed) {
    if (f.number == a.number && f.label == a.label) return;
  }
  char text[160];
  std::snprintf(text, sizeof text, "number %d, label '%s'", f.number, f.label.c_str());
  finding("failure the statement cannot raise", text);
}

// A fresh unit table for every input, so that nothing one input did reaches the next.
class fresh_layer {
 public:
  fresh_layer() { recio::testing::start_layer(); }
  ~fresh_layer() { recio::testing::close_all(); }
  fresh_layer(const fresh_layer&) = delete;
  fresh_layer& operator=(const fresh_layer&) = delete;
};

// Layouts may ask for records of gigabytes or walks of billions of steps ("(2147483647X,I1)",
// or a count that stands alone, such as the one of I0, which stays on the count stack so that
// the group ends after it take their repeats from other groups' counts: "((3333((((I0))))))"
// walks 10^8 steps for one item). The layer does what they say, with no limit but memory and
// time. A harness skips those, so that what the fuzzer reports as slow or large is a fault and
// not an honoured request.
//
// The cost is found by the layer's own walk over the steps, as a statement of that many items
// walks them, with a sink that counts every step, every column of a field and every column
// moved, and gives up past the budget.
struct over_budget {};

class budget_sink {
 public:
  explicit budget_sink(double budget) : budget_(budget) {}
  void step() { add(1); }
  void move(int columns) { add(columns); }
  void record_end() {}
  void add(double work) {
    cost_ += work;
    if (cost_ > budget_) throw over_budget{};
  }

 private:
  double budget_;
  double cost_ = 0;
};

inline bool walk_within(const recio::detail::parsed_layout& layout, int items, double budget) {
  recio::detail::layout_walk walk;
  walk.start(&layout);
  budget_sink sink(budget);
  try {
    for (int item = 0; item < items; ++item) {
      if (const auto* field = walk.next_item(sink)) sink.add(field->width);
    }
    walk.finish(sink);
  } catch (const over_budget&) {
    return false;
  }
  return true;
}

// The walk work a harness lets one input ask for.
inline constexpr double max_walk_work = 1e6;

// How a fuzzed layout parses: 'parsed' or 'refused', or 'too long' for the 301-step limit,
// which is a designed end of the run (made by the statement's begin, not by the parse).
enum class parse_outcome { parsed, refused, too_long };

inline parse_outcome parse_fuzzed(std::string_view layout, recio::detail::parsed_layout& parsed) {
  switch (recio::detail::parse_layout(layout, parsed)) {
    case recio::detail::layout_parse::parsed: return parse_outcome::parsed;
    case recio::detail::layout_parse::refused: return parse_outcome::refused;
    case recio::detail::layout_parse::too_complicated: break;
  }
  return parse_outcome::too_long;
}

}  // namespace fuzz
