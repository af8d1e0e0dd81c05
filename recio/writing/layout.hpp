// Record layouts: parsing into at most 300 steps, and the walk over the steps that pairs items
// with data steps, shared by writing and reading.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace recio::detail {

enum class step_kind : unsigned char {
  return_mark,  // the start of a list; pushes `index` on the return stack
  reversion,    // the end of the outer list; the layout starts again at step `index`
  group_end,
  count,        // the next data item or group applies `repeats` times
  i,            // Iw: `width`
  f,            // Fw.d: `width`, `decimals`
  e,            // Ew.d: `width`, `decimals` (significant digits)
  a,            // A: the whole text
  aw,           // Aw: `width`
  x,            // nX: `columns`
};

// One parsed step; only the fields its kind names above are set, the others stay 0.
struct layout_step {
  step_kind kind = step_kind::group_end;
  int index = 0;     // return mark: the list's own step; reversion: where the layout restarts
  int repeats = 0;   // count
  int width = 0;     // I, F, E, Aw: columns of the field
  int decimals = 0;  // F: digits after the point; E: significant digits
  int columns = 0;   // X: columns to move

  friend bool operator==(const layout_step&, const layout_step&) = default;
};

inline constexpr int max_steps = 300;
inline constexpr int max_nesting = 16;  // room of the count and return stacks

struct parsed_layout {
  std::array<layout_step, max_steps> steps;
  int size = 0;
  // How much of the layout text a failure report shows; after a successful parse, the text up
  // to the ")" that closes the outer list, which is all the parse depends on.
  std::size_t report_length = 0;

  // The text of the last successful parse (its first report_length characters), kept so that
  // the same layout coming again is not parsed again. Longer layouts are parsed every time.
  static constexpr std::size_t kept_text_room = 256;
  char kept_text[kept_text_room] = {};
  bool kept = false;
};

// How a parse ended. too_complicated: more than 300 steps, an end of the run that the
// statement's begin makes ("format too complicated:"); out's report length is left as it was.
enum class layout_parse { parsed, refused, too_complicated };

// Parses text into out and sets its report length. When out already holds the parse of a text
// that this one begins with, up to its closing ")", out is kept as it is: the steps depend on
// nothing else, whatever the text's address or what follows the ")".
layout_parse parse_layout(std::string_view text, parsed_layout& out);

// The walk over the steps. A sink receives what the walk meets besides data steps:
//   sink.move(n)      for an nX step,
//   sink.record_end() at a reversion after an item was transferred,
//   sink.step()       before every step, if the sink has it (a harness bounding the work).
class layout_walk {
 public:
  void start(const parsed_layout* layout);

  // Advances to the data step for the next item. Answers nullptr when the item is to be dropped
  // (a layout without data items).
  template <class Sink>
  const layout_step* next_item(Sink& sink);

  // The walk at the end of a statement: up to a data step with repeats left, or the reversion.
  template <class Sink>
  void finish(Sink& sink);

 private:
  enum class purpose { item, finish };
  template <class Sink>
  const layout_step* walk(Sink& sink, purpose why);

  void push(int* stack, int& depth, int value) {
    if (depth < max_nesting) stack[depth++] = value;
  }

  const parsed_layout* layout_ = nullptr;
  int at_ = 0;
  int counts_[max_nesting] = {};
  int count_depth_ = 0;
  int returns_[max_nesting] = {};
  int return_depth_ = 0;
  bool transferred_ = false;
};

inline void layout_walk::start(const parsed_layout* layout) {
  layout_ = layout;
  at_ = 0;
  count_depth_ = 0;
  return_depth_ = 0;
  transferred_ = false;
}

template <class Sink>
const layout_step* layout_walk::next_item(Sink& sink) {
  return walk(sink, purpose::item);
}

template <class Sink>
void layout_walk::finish(Sink& sink) {
  walk(sink, purpose::finish);
}

template <class Sink>
const layout_step* layout_walk::walk(Sink& sink, purpose why) {
  for (;;) {
    if (at_ < 0 || at_ >= layout_->size) return nullptr;  // never for a parsed layout
    if constexpr (requires { sink.step(); }) sink.step();
    const layout_step& s = layout_->steps[static_cast<std::size_t>(at_)];
    switch (s.kind) {
      case step_kind::return_mark:
        push(returns_, return_depth_, s.index);
        ++at_;
        break;
      case step_kind::count:
        push(counts_, count_depth_, s.repeats);
        ++at_;
        break;
      case step_kind::x:
        sink.move(s.columns);
        ++at_;
        break;
      case step_kind::group_end:
        if (count_depth_ > 0 && --counts_[count_depth_ - 1] > 0) {
          int back = return_depth_ > 0 ? returns_[--return_depth_] : 0;
          at_ = back + 1;
        } else {
          if (count_depth_ > 0) --count_depth_;
          if (return_depth_ > 0) --return_depth_;
          ++at_;
        }
        break;
      case step_kind::reversion:
        count_depth_ = 0;
        return_depth_ = 0;
        at_ = s.index;
        if (why == purpose::finish) return nullptr;
        if (!transferred_) return nullptr;
        sink.record_end();
        transferred_ = false;
        break;
      default:  // a data step
        if (count_depth_ == 0 || counts_[count_depth_ - 1] <= 0) {
          if (count_depth_ > 0) --count_depth_;
          ++at_;
          break;
        }
        if (why == purpose::finish) return &s;
        --counts_[count_depth_ - 1];
        transferred_ = true;
        return &s;
    }
  }
}

}  // namespace recio::detail
