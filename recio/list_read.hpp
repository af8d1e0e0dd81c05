// Free-form reading: the value rule and the transfers of one read_values statement.
#pragma once

#include <cstdint>

#include "char_source.hpp"

namespace recio::detail {

class list_reader {
 public:
  // Begins with a clear state: no repeat pending, quit and end-of-file flags clear.
  explicit list_reader(char_source& source) : src_(source) {}

  void transfer_int(std::int32_t& target);
  void transfer_real(double& target);
  // End of the statement: the rest of the record, up to and including its newline, unless the
  // unit is at end of file.
  void finish();

 private:
  enum class target_kind { integer, real };

  // Steps 1 to 6 of a transfer; true when the pending value is to be stored in the target.
  bool transfer(target_kind kind);
  // Reads one value (with its repeat prefix, if any) into the pending value.
  void read_value(target_kind kind);
  void skip_separators();
  void check_read_error();

  char_source& src_;
  // Values still pending from the latest value read, the one being stored included. A value is
  // kept in both kinds, so that a repeat read for one kind of target also serves the other.
  long long repeat_ = 0;
  bool pending_null_ = true;
  double pending_real_ = 0;
  std::int32_t pending_int_ = 0;
  bool quit_ = false;
};

}  // namespace recio::detail
