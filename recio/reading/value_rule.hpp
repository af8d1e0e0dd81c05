// Free-form reading: the value rule and the transfers of one read_values statement.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <type_traits>

#include "process/signal_marks.hpp"
#include "reading/char_source.hpp"
#include "reading/fast_values.hpp"
#include "reading/held_chars.hpp"
#include "recio/failures.hpp"
#include "recio/value_text.hpp"

namespace recio::detail {

class values_reader {
 public:
  // Begins with no repeat pending and the quit flag clear; the statement's end-of-file flag is
  // its source's, which start_reading clears.
  explicit values_reader(char_source& source) : chars_(source) {}

  // Inline, so that a statement's transfer of a plain value makes no call: most values are
  // read straight from the stream's buffer, the rest character by character.
  void transfer_int(std::int32_t& target) {
    if (!take_plain(target) && transfer(target_kind::integer)) target = pending_int_;
  }
  void transfer_real(double& target) {
    if (!take_plain(target) && transfer(target_kind::real)) target = pending_real_;
  }
  // An integer read and thrown away; a field of asterisks in its place is taken as one.
  void transfer_discarded() {
    std::int32_t ignored = 0;
    if (!take_plain(ignored)) transfer(target_kind::index);
  }
  // Read character by character, so that where the value starts and ends in the file is known.
  void transfer_int_text(std::int32_t& target, value_text& text) {
    text.size = 0;
    keep_ = &text;
    const bool store = transfer(target_kind::integer);
    keep_ = nullptr;
    if (store) target = pending_int_;
  }
  void transfer_real_text(double& target, value_text& text) {
    text.size = 0;
    keep_ = &text;
    const bool store = transfer(target_kind::real);
    keep_ = nullptr;
    if (store) target = pending_real_;
  }
  // End of the statement: the rest of the record, up to and including its newline, unless the
  // unit is at end of file.
  void finish();

 private:
  // index: an integer target that also takes a field of asterisks.
  enum class target_kind { integer, real, index };
  static bool is_integer(target_kind kind) { return kind != target_kind::real; }

  // A value of the common form from the stream's buffer into the target, when nothing is pending
  // or held; false, with nothing taken, for everything else.
  template <class Target>
  bool take_plain(Target& target) {
    constexpr bool integer = std::is_same_v<Target, std::int32_t>;
    const plain_value v = scan_plain_value<integer>(chars_.buffered());
    // Looked at after the scan, which changes nothing: a value that is there is the usual case.
    if (v.used == 0 || quit_ || repeat_ != 0) return false;
    end_if_signalled();
    chars_.take(v.used);
    check_read_error();
    if constexpr (integer) {
      target = digits_to_int(v.head, v.count, v.exponent, v.negative, nullptr);
    } else {
      target = digits_to_double(v.head, v.count, v.exponent, v.negative, nullptr);
    }
    return true;  // no repeat: the value serves this target only
  }
  // Everything of a transfer but the store: finds the next value (or takes a pending repeat)
  // and passes the separators after it. True when the target is to receive the pending value.
  bool transfer(target_kind kind);
  // Reads one value, whose first character is c, with its repeat prefix if any, into the
  // pending value.
  void read_value(target_kind kind, int c);
  void read_value_of(target_kind kind, int c);
  // A field of asterisks, whose first star is c, for an index target.
  void read_stars();
  // The value's characters, from its first character (just taken) to the one held after it.
  off_t value_start() const;
  void keep_text(off_t start);
  inline void skip_separators();
  void check_read_error() {
    if (!error_checked_) check_read_error_once();
  }
  void check_read_error_once();
  // Gives the held character back to the stream, then fails the run with the layer's failure
  // or with the system's error number.
  [[noreturn]] void fail(failure number, const char* label) { fail(static_cast<int>(number), label); }
  [[noreturn]] void fail(int number, const char* label);

  held_chars chars_;
  // Later read errors end the run in held_chars; the flag is looked at once per statement, for
  // an error already there at its begin.
  bool error_checked_ = false;
  // Values still pending from the latest value read, the one being stored included. A value
  // that serves more than one target is kept in both kinds, so that a repeat read for one kind
  // of target also serves the other; a single one only in the kind of its target.
  long long repeat_ = 0;
  bool pending_null_ = true;
  double pending_real_ = 0;
  std::int32_t pending_int_ = 0;
  bool quit_ = false;
  value_text* keep_ = nullptr;  // the text of the value being read goes here
};

}  // namespace recio::detail
