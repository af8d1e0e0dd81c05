// Characters of a read statement's stream taken straight from the stream's buffer, with the one
// character that ends a value held back in the reader instead of given back to the stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "process/signal_marks.hpp"
#include "reading/char_source.hpp"

namespace recio::detail {

// The statement's stream one character at a time (EOF at its end). give_back, also on
// destruction, returns the held one, so the stream stands where the reading stopped.
class held_chars {
 public:
  explicit held_chars(char_source& source)
      : source_(source), stream_(source.stream), held_(*source.unit_at_eof ? EOF : none) {}
  ~held_chars() { give_back(); }
  held_chars(const held_chars&) = delete;
  held_chars& operator=(const held_chars&) = delete;

  int get() {
    if (held_ != none) [[unlikely]] {
      const int c = held_;
      if (c != EOF) held_ = none;  // the end of the stream is answered from here on
      return c;
    }
    return next();
  }

  // get() for when nothing is held: right after get() or next() answered a character.
  int next() { return next(stream_); }
  // The same, for a scanning loop that keeps the stream (stream()) in a local of its own, which
  // the compiler can leave in a register while the stream's buffer pointers change.
  int next(std::FILE* stream) {
    const int c = getc_unlocked(stream);
    if (c == EOF) [[unlikely]] return at_end();
    // Every character: a file that never ends a value refills without a wait, so a pending
    // signal would otherwise wait for the file's end.
    end_if_signalled();
    return c;
  }
  std::FILE* stream() const { return stream_; }

  // Holds a character to be read again next; holding EOF, or over the end, changes nothing.
  void hold(int c) {
    if (held_ != EOF) held_ = c;
  }

  // The buffer from the cursor on (glibc, nothing held; else empty); take(n) is n calls of get().
  std::string_view buffered() const {
#if defined(__GLIBC__)
    if (held_ != none) return {};
    return {stream_->_IO_read_ptr,
            static_cast<std::size_t>(stream_->_IO_read_end - stream_->_IO_read_ptr)};
#else
    return {};
#endif
  }
  void take(std::size_t n) {
#if defined(__GLIBC__)
    stream_->_IO_read_ptr += n;
#else
    (void)n;
#endif
  }

  // A character other than the end of the stream is held.
  bool holds_char() const { return held_ >= 0; }

  void give_back() {
    if (held_ >= 0) std::ungetc(held_, stream_);
    if (held_ != EOF) held_ = none;
  }

  char_source& source() { return source_; }

 private:
  static constexpr int none = -2;  // EOF is -1: a held end of the stream

  // The stream's buffer gave nothing: a signal, a read error or the end of the stream.
  int at_end();

  char_source& source_;
  std::FILE* stream_;
  int held_;
};

}  // namespace recio::detail
