// Shared pieces of the fuzz harnesses: the fuzzer's bytes as a stream and as fields, the
// failures a harness accepts as designed ends, and a bound on the work a layout can ask for.
#pragma once

#include <cmath>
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

// Layouts may ask for records of gigabytes or walks of billions of steps ("(2147483647X,I1)"):
// the layer does what they say, with no limit but memory and time. A harness skips those, so
// that what the fuzzer reports as slow or large is a fault and not an honoured request. The
// weight is the work of one pass over the layout: every step counts once for each repetition
// of the groups around it, a field or move also by its columns. A count that stands alone (a
// width of 0) multiplies what follows it in its list, since a later group end may take its
// repeats from it. The repeats of a data item need no weight: each takes an item.
inline double layout_weight(const recio::detail::parsed_layout& layout) {
  using recio::detail::step_kind;
  double factor[recio::detail::max_nesting + 2] = {1};
  int depth = 0;
  double weight = 0;
  auto kind_at = [&](int i) {
    return i < layout.size ? layout.steps[static_cast<std::size_t>(i)].kind : step_kind::reversion;
  };
  for (int i = 0; i < layout.size; ++i) {
    const auto& s = layout.steps[static_cast<std::size_t>(i)];
    const double top = factor[depth];
    const double repeats = s.p > 1 ? s.p : 1;
    switch (s.kind) {
      case step_kind::count:
        weight += top;
        if (kind_at(i + 1) == step_kind::return_mark) {
          if (depth + 1 < static_cast<int>(std::size(factor))) factor[++depth] = top * repeats;
        } else if (kind_at(i + 1) == step_kind::x || kind_at(i + 1) == step_kind::count ||
                   kind_at(i + 1) == step_kind::group_end || kind_at(i + 1) == step_kind::reversion) {
          factor[depth] = top * repeats;
        }
        break;
      case step_kind::group_end:
        weight += top;
        if (depth > 0) --depth;
        break;
      case step_kind::i:
      case step_kind::f:
      case step_kind::e:
      case step_kind::aw:
      case step_kind::x:
        weight += top * (1.0 + s.p);
        break;
      default:
        weight += top;
        break;
    }
  }
  return weight;
}

// Beyond this a layout is an honoured request for a huge record or walk, not a test of one.
inline constexpr double max_layout_weight = 4e6;

}  // namespace fuzz
