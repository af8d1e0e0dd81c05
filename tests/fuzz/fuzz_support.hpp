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

#include "layout.hpp"
#include "recio/testing.hpp"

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
// The cost is found by walking the steps as a statement of that many items does, by the same
// rules and with stacks of the same room, counting every step, every column of a field and
// every column moved, and giving up past the budget.
inline bool walk_within(const recio::detail::parsed_layout& layout, int items, double budget) {
  using recio::detail::step_kind;
  constexpr int room = recio::detail::max_nesting;
  int counts[room], returns[room];
  int count_depth = 0, return_depth = 0;
  int at = 0;
  bool transferred = false;
  double cost = 0;
  for (int item = 0; item <= items; ++item) {
    const bool finishing = item == items;
    for (bool placed = false; !placed;) {
      if (++cost > budget) return false;
      if (at < 0 || at >= layout.size) return true;
      const auto& s = layout.steps[static_cast<std::size_t>(at)];
      switch (s.kind) {
        case step_kind::return_mark:
          if (return_depth < room) returns[return_depth++] = s.p;
          ++at;
          break;
        case step_kind::count:
          if (count_depth < room) counts[count_depth++] = s.p;
          ++at;
          break;
        case step_kind::x:
          cost += s.p;
          ++at;
          break;
        case step_kind::group_end:
          if (count_depth > 0 && --counts[count_depth - 1] > 0) {
            at = (return_depth > 0 ? returns[--return_depth] : 0) + 1;
          } else {
            if (count_depth > 0) --count_depth;
            if (return_depth > 0) --return_depth;
            ++at;
          }
          break;
        case step_kind::reversion:
          count_depth = return_depth = 0;
          at = s.p;
          if (finishing || !transferred) {
            placed = true;
          } else {
            transferred = false;
          }
          break;
        default:
          if (count_depth == 0 || counts[count_depth - 1] <= 0) {
            if (count_depth > 0) --count_depth;
            ++at;
          } else {
            if (!finishing) {
              --counts[count_depth - 1];
              transferred = true;
              cost += s.p;
            }
            placed = true;
          }
          break;
      }
    }
  }
  return true;
}

// The walk work a harness lets one input ask for.
inline constexpr double max_walk_work = 1e6;

// How a fuzzed layout parses: 'parsed' or 'refused', or 'too long' for the 301-step limit,
// which is a designed end of the run.
enum class parse_outcome { parsed, refused, too_long };

inline parse_outcome parse_fuzzed(std::string_view layout, recio::detail::parsed_layout& parsed) {
  try {
    return recio::detail::parse_layout(layout, parsed) ? parse_outcome::parsed
                                                       : parse_outcome::refused;
  } catch (const recio::testing::run_failure& f) {
    expect_designed(f, {{0, "format too complicated"}});
    return parse_outcome::too_long;
  }
}

}  // namespace fuzz
