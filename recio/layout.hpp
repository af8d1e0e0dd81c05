// Record layouts: parsing into at most 300 steps, and the walk over the steps that pairs items
// with data steps, shared by writing and reading.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace recio::detail {

enum class step_kind : unsigned char {
  return_mark,  // p: the index pushed on the return stack
  reversion,    // p: the step where the layout starts again
  group_end,
  count,        // p: repeat count
  i,            // p: w
  f,            // p: w, q: d
  e,            // p: w, q: d
  a,
  aw,           // p: w
  x,            // p: n
};

struct layout_step {
  step_kind kind;
  int p = 0;
  int q = 0;
};

inline constexpr int max_steps = 300;
inline constexpr int max_nesting = 16;  // room of the count and return stacks

struct parsed_layout {
  std::array<layout_step, max_steps> steps;
  int size = 0;
  // How much of the layout text a failure report shows.
  std::size_t report_length = 0;
};

// Parses text into out and sets its report length. Answers false for a layout that cannot be
// parsed; more than 300 steps ends the run ("format too complicated:").
bool parse_layout(std::string_view text, parsed_layout& out);

// The walk over the steps. A sink receives what the walk meets besides data steps:
//   sink.move(n)      for an nX step,
//   sink.record_end() at a reversion after an item was transferred.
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
    const layout_step& s = layout_->steps[at_];
    switch (s.kind) {
      case step_kind::return_mark:
        push(returns_, return_depth_, s.p);
        ++at_;
        break;
      case step_kind::count:
        push(counts_, count_depth_, s.p);
        ++at_;
        break;
      case step_kind::x:
        sink.move(s.p);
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
        at_ = s.p;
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
