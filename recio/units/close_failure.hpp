// What the system refused when a unit was closed, for the closing's caller to report or drop.
#pragma once

namespace recio::detail {

// A flush or close ("close"), or the cut (truncation_failed, "endfile"); none when label is null.
struct close_failure {
  int number = 0;
  const char* label = nullptr;
  explicit operator bool() const { return label != nullptr; }
};

}  // namespace recio::detail
