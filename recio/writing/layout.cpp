// Layout parsing: one pass over the text into a fixed array of steps, skipped when the same
// layout text comes again.
#include "writing/layout.hpp"

#include <climits>
#include <cstring>

namespace recio::detail {

namespace {

class parser {
 public:
  parser(std::string_view text, parsed_layout& out) : text_(text), out_(out) {}

  bool parse() {
    out_.size = 0;
    end_ = 0;
    return list(0);
  }
  std::size_t end() const { return end_; }
  // The parse stopped at a step beyond max_steps.
  bool too_many_steps() const { return too_many_steps_; }

 private:
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
  static int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
  void skip_blanks() {
    while (peek() == ' ') ++at_;
  }

  // A run of decimal digits in which blanks are skipped; saturates instead of overflowing.
  bool number(int& value) {
    skip_blanks();
    if (peek() < '0' || peek() > '9') return false;
    long long v = 0;
    for (;;) {
      skip_blanks();
      int c = peek();
      if (c < '0' || c > '9') break;
      v = v * 10 + (c - '0');
      if (v > INT_MAX) v = INT_MAX;
      ++at_;
    }
    value = static_cast<int>(v);
    return true;
  }

  // A step beyond max_steps is not stored: it marks the parse, which then stops (list()).
  int append(const layout_step& step) {
    if (out_.size >= max_steps) {
      too_many_steps_ = true;
      return out_.size;
    }
    out_.steps[static_cast<std::size_t>(out_.size)] = step;
    return out_.size++;
  }

  // A list whose own index is own: "(" items ")".
  bool list(int own) {
    skip_blanks();
    if (peek() != '(') return false;
    ++at_;
    if (++level_ > max_nesting) return false;
    if (level_ == 2) reversion_target_ = own;
    append({.kind = step_kind::return_mark, .index = own});
    for (;;) {
      skip_blanks();
      if (peek() < 0) return false;
      if (peek() == ')') break;
      if (!item() || too_many_steps_) return false;
      skip_blanks();
      if (peek() == ',') {
        ++at_;
        if (peek() < 0) return false;
      } else if (peek() < 0) {
        return false;
      }
    }
    ++at_;
    if (--level_ == 0) {
      append({.kind = step_kind::reversion, .index = reversion_target_});
      end_ = at_;
      return true;
    }
    append({.kind = step_kind::group_end});
    return true;
  }

  bool item() {
    int n = 1;
    bool counted = number(n);
    skip_blanks();
    int letter = upper(peek());
    switch (letter) {
      case 'X':
        ++at_;
        append({.kind = step_kind::x, .columns = counted ? n : 1});
        return true;
      case 'I':
      case 'F':
      case 'E':
      case 'A':
        ++at_;
        return data(letter, counted ? n : 1);
      case '(':
        return list(append({.kind = step_kind::count, .repeats = counted ? n : 1}));
      default:
        return false;  // notation the programs never use
    }
  }

  bool data(int letter, int repeat) {
    append({.kind = step_kind::count, .repeats = repeat});
    int w = 0;
    if (letter == 'A') {
      if (!number(w)) {
        append({.kind = step_kind::a});
        return true;
      }
      if (w > 0) append({.kind = step_kind::aw, .width = w});
      return true;
    }
    if (!number(w)) return false;
    int d = 0;
    if (letter != 'I') {
      skip_blanks();
      if (peek() == '.') {
        ++at_;
        if (!number(d)) return false;
      }
    }
    if (w == 0) return true;  // a width of 0 leaves the count step alone
    step_kind kind = letter == 'I' ? step_kind::i : letter == 'F' ? step_kind::f : step_kind::e;
    append({.kind = kind, .width = w, .decimals = d});
    return true;
  }

  std::string_view text_;
  parsed_layout& out_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  int level_ = 0;
  int reversion_target_ = 0;
  bool too_many_steps_ = false;
};

// For a layout that cannot be parsed: up to the ")" that closes the first "(", the end of the
// text, or 80 characters (a ")" as the 81st still counts).
std::size_t failed_report_length(std::string_view text) {
  int depth = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (i >= 80) return c == ')' ? 81 : 80;
    if (c == '(') ++depth;
    if (c == ')' && --depth <= 0) return i + 1;
  }
  return i;
}

}  // namespace

layout_parse parse_layout(std::string_view text, parsed_layout& out) {
  if (out.kept && text.size() >= out.report_length &&
      std::memcmp(text.data(), out.kept_text, out.report_length) == 0) {
    return layout_parse::parsed;
  }
  out.kept = false;  // a parse that stops half-way leaves steps of no text
  parser p(text, out);
  const bool parsed = p.parse();
  if (p.too_many_steps()) return layout_parse::too_complicated;
  if (parsed) {
    out.report_length = p.end();
    if (out.report_length <= parsed_layout::kept_text_room) {
      std::memcpy(out.kept_text, text.data(), out.report_length);
      out.kept = true;
    }
    return layout_parse::parsed;
  }
  out.report_length = failed_report_length(text);
  return layout_parse::refused;
}

}  // namespace recio::detail
