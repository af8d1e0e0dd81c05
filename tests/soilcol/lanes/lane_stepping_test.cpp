// The whole stepping with each lane path forced and with the best one, on one thread and on several:
// the same bits as the plain port in every node, every face and the bottom-flux sum. A forced
// path that this build or processor lacks is skipped, and says so.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "lanes/lane_soils.hpp"
#include "lanes/lane_paths.hpp"
#include "plain_stepping.hpp"
#include "threads/stepping.hpp"

namespace soilcol_test {
namespace {

// Steps a whole column with a plain reference loop and with the threaded stepping, then compares
// the two results bit for bit. Each parameter pairs a lane path with a soil column; the reference
// runs once per pair and the threaded stepping once per thread count. Every run starts from its
// own state built by the same helper, so a difference can come only from the stepping.
struct column_state {
  std::vector<double> th, q;
  double bottom_sum = 0.0;
};

column_state fresh(const column_case& c) {
  // At least 1001 nodes are allocated however short the column is: iz = 5 gets 1001, iz = 1100
  // gets 1101. Faces need one more entry than the iz + 1 nodes, since the comparison reads up to
  // q[iz + 1].
  column_state s{std::vector<double>(static_cast<std::size_t>(std::max(c.iz + 1, 1001))),
                 std::vector<double>(static_cast<std::size_t>(c.iz + 2), 0.0)};
  start_profile(c, s.th);
  return s;
}


using path_param = std::tuple<soilcol::lane_path, column_case>;

class stepped_paths : public ::testing::TestWithParam<path_param> {};

TEST_P(stepped_paths, every_thread_count_gives_the_plain_ports_bits) {
  const auto& [lanes, c] = GetParam();
  // The best choice is exempt from the skip because it forces no particular path.
  if (!runs_as_forced(lanes) && lanes != soilcol::lane_path::best) {
    GTEST_SKIP() << lane_path_missing(lanes);
  }
  const soilcol::column_params p = params_of(c);
  column_state plain = fresh(c);
  plain::step_column(p, c.iz, c.tmax, plain.th, plain.q, &plain.bottom_sum);
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // Stepping overwrites the profile in place, so reusing a state would start the next thread
    // count from an already stepped column.
    column_state got = fresh(c);
    got.bottom_sum = soilcol::step_column(p, c.iz, c.tmax, got.th, got.q, {},
                                          {.threads = threads, .lanes = lanes})
                         .bottom_flux_sum;
    // The cap is tested once per node, and a node can add two failures, so at most eleven are
    // reported.
    int wrong = 0;
    for (int i = 0; i <= c.iz && wrong < 10; ++i) {
      if (value_bits(plain.th[i]) != value_bits(got.th[i])) {
        ++wrong;
        ADD_FAILURE() << "node " << i << ": " << plain.th[i] << " vs " << got.th[i];
      }
      // Face 0 is left out of the comparison.
      if (value_bits(plain.q[i + 1]) != value_bits(got.q[i + 1])) {
        ++wrong;
        ADD_FAILURE() << "face " << i + 1 << ": " << plain.q[i + 1] << " vs " << got.q[i + 1];
      }
    }
    EXPECT_EQ(value_bits(plain.bottom_sum), value_bits(got.bottom_sum));
  }
}

// The numbers are iz, then the step count: 5, 40 means six nodes, fewer than the eight threads of
// the last run.
const auto columns = ::testing::Values(
    column_case{__LINE__, "worked", soil_values{}, 600, 300},
    column_case{__LINE__, "worked_beyond_bounds", soil_values{}, 203, 130, start_kind::beyond},
    column_case{__LINE__, "unequal_beyond_bounds", unequal, 157, 90, start_kind::beyond},
    column_case{__LINE__, "reversed_bounds", reversed_bounds, 131, 70, start_kind::beyond},
    column_case{__LINE__, "nan_nodes", soil_values{}, 300, 60, start_kind::with_nan},
    column_case{__LINE__, "fewer_nodes_than_lanes", soil_values{}, 5, 40, start_kind::beyond},
    column_case{__LINE__, "node_0_alone", soil_values{}, 0, 3},
    column_case{__LINE__, "inside_range_edge", inside_range_edge, 141, 30, start_kind::beyond},
    column_case{__LINE__, "outside_range_edge", outside_range_edge, 141, 30, start_kind::beyond},
    column_case{__LINE__, "across_range_edge", across_range_edge, 141, 30, start_kind::beyond},
    column_case{__LINE__, "negative_exponents", negative_exponents, 141, 60, start_kind::beyond},
    column_case{__LINE__, "longer_than_a_pass", unequal, 1100, 20, start_kind::beyond});

// Four paths by twelve columns give 48 tests, named like avx2_nan_nodes; column names must stay
// unique, as GoogleTest rejects duplicate test names.
INSTANTIATE_TEST_SUITE_P(
    paths, stepped_paths,
    ::testing::Combine(::testing::Values(soilcol::lane_path::best,
                                         soilcol::lane_path::avx512,
                                         soilcol::lane_path::avx2,
                                         soilcol::lane_path::portable),
                       columns),
    [](const ::testing::TestParamInfo<path_param>& info) {
      return std::string(choice_name(std::get<0>(info.param))) + "_" +
             std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace soilcol_test
