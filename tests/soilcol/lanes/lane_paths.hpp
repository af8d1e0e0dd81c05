// The lane paths of the column loops as test parameters: each forced path by name, and why a
// test of one is skipped where this build or this processor lacks it.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "lanes/lane_choice.hpp"
#include "lanes/lane_path.hpp"

namespace soilcol_test {

inline const char* choice_name(soilcol::kernel_choice k) {
  switch (k) {
    case soilcol::kernel_choice::best: return "best";
    case soilcol::kernel_choice::avx512: return "avx512";
    case soilcol::kernel_choice::avx2: return "avx2";
    case soilcol::kernel_choice::portable: return "portable";
  }
  return "unknown";
}

// The path of a forced choice if this build holds it and this processor runs it, else nullptr.
inline const soilcol::lane_path* runnable_lane_path(soilcol::kernel_choice k) {
  const soilcol::lane_path* path = soilcol::built_lane_path(k);
  return path != nullptr && path->runs_here() ? path : nullptr;
}

// Whether a forced choice steps with its own loops here: portable always does.
inline bool runs_as_forced(soilcol::kernel_choice k) {
  return k == soilcol::kernel_choice::portable || runnable_lane_path(k) != nullptr;
}

inline std::string lane_path_missing(soilcol::kernel_choice k) {
  if (soilcol::built_lane_path(k) == nullptr) {
    return std::string("the ") + choice_name(k) + " loops are not built for this processor family";
  }
  return std::string("this processor lacks the instructions of the ") + choice_name(k) + " loops";
}

inline const auto lane_path_choices =
    ::testing::Values(soilcol::kernel_choice::avx512, soilcol::kernel_choice::avx2);

inline std::string lane_path_name(const ::testing::TestParamInfo<soilcol::kernel_choice>& info) {
  return choice_name(info.param);
}

}  // namespace soilcol_test

namespace soilcol {

// Test listings name a kernel choice instead of dumping its bytes.
inline void PrintTo(kernel_choice k, std::ostream* os) { *os << soilcol_test::choice_name(k); }

}  // namespace soilcol
