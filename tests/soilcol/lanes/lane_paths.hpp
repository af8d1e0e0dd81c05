// The lane paths of the column loops as test parameters: each forced path by name, and why a
// test of one is skipped where this build or this processor lacks it.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "lanes/lane_choice.hpp"
#include "lanes/lane_path.hpp"

namespace soilcol_test {

inline const char* choice_name(soilcol::lane_path k) {
  switch (k) {
    case soilcol::lane_path::best: return "best";
    case soilcol::lane_path::avx512: return "avx512";
    case soilcol::lane_path::avx2: return "avx2";
    case soilcol::lane_path::portable: return "portable";
  }
  return "unknown";
}

// The path of a forced choice if this build holds it and this processor runs it, else nullptr.
inline const soilcol::built_path* runnable_lane_path(soilcol::lane_path k) {
  const soilcol::built_path* path = soilcol::built_path_of(k);
  return path != nullptr && path->runs_here() ? path : nullptr;
}

// Whether a forced choice steps with its own loops here: portable always does.
inline bool runs_as_forced(soilcol::lane_path k) {
  return k == soilcol::lane_path::portable || runnable_lane_path(k) != nullptr;
}

inline std::string lane_path_missing(soilcol::lane_path k) {
  if (soilcol::built_path_of(k) == nullptr) {
    return std::string("the ") + choice_name(k) + " loops are not built for this processor family";
  }
  return std::string("this processor lacks the instructions of the ") + choice_name(k) + " loops";
}

inline const auto lane_path_choices =
    ::testing::Values(soilcol::lane_path::avx512, soilcol::lane_path::avx2);

inline std::string lane_path_name(const ::testing::TestParamInfo<soilcol::lane_path>& info) {
  return choice_name(info.param);
}

}  // namespace soilcol_test

namespace soilcol {

// Test listings name a lane path instead of dumping its bytes.
inline void PrintTo(lane_path k, std::ostream* os) { *os << soilcol_test::choice_name(k); }

}  // namespace soilcol
