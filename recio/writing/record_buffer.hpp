// The record being assembled: characters, the position and the pending move of nX items.
#pragma once

#include <cstddef>
#include <string_view>

namespace recio::detail {

class record_buffer {
 public:
  // Writes one character at the position and advances it.
  void put(char c) {
    if (pos_ >= room_) grow(pos_ + 1);
    data_[pos_++] = c;
  }
  void put(char c, std::size_t count) {
    if (pos_ + count > room_) grow(pos_ + count);
    for (std::size_t i = 0; i < count; ++i) data_[pos_ + i] = c;
    pos_ += count;
  }
  void put(std::string_view text) {
    if (pos_ + text.size() > room_) grow(pos_ + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) data_[pos_ + i] = text[i];
    pos_ += text.size();
  }

  // Room for count characters at the position, which moves past them; the caller fills them.
  char* claim(std::size_t count) {
    if (pos_ + count > room_) grow(pos_ + count);
    char* at = data_ + pos_;
    pos_ += count;
    return at;
  }

  // nX asks for columns that only a following character makes real.
  void move(std::size_t columns) { pending_ += columns; }
  // Before a data item: the pending move becomes blanks.
  void settle() {
    if (pending_ > 0) {
      std::size_t m = pending_;
      pending_ = 0;
      put(' ', m);
    }
  }

  std::string_view text() const { return {data_, pos_}; }
  std::size_t position() const { return pos_; }
  // Record end: back to an empty record; a move no character made real is dropped.
  void clear() {
    pos_ = 0;
    pending_ = 0;
  }

 private:
  // Room starts at 400, then 1024, then doubles; failing memory ends the run (113).
  void grow(std::size_t needed);

  char* data_ = nullptr;
  std::size_t room_ = 0;
  std::size_t pos_ = 0;
  std::size_t pending_ = 0;
};

}  // namespace recio::detail
