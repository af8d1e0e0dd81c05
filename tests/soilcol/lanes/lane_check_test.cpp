// The start-up checks that confirm a lane path for a run: they pass for the paths this processor
// runs, on the soils the tests use, and they fail, so that the run takes the portable loops, when
// a path's exponential or loops differ anywhere the run's arguments or its short column reach.
// The faulty paths are made of std::exp and the scalar loops with one fault each, so these rows
// run on every processor.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "lanes/lane_soils.hpp"
#include "lanes/column_window.hpp"
#include "lanes/lane_choice.hpp"
#include "lanes/lane_paths.hpp"

namespace soilcol_test {
namespace {

soil_values anchored_at_saturation() {  // th0 = thmax: infinite or NaN exponents
  soil_values s;
  s.th0 = s.thmax;
  return s;
}
soil_values steep() {  // exponents near 100: arguments down to -100
  soil_values s;
  s.r0 = 1e-40;
  s.dth0 = 1e-30;
  return s;
}

soilcol::step_consts consts_of(const soil_values& s) {
  return soilcol::make_step_consts(params_of(column_case{0, "", s, 10, 1}));
}

struct soil_row {
  int line;
  const char* name;
  soil_values soil;
};

const soil_row soils[] = {
    {__LINE__, "worked", soil_values{}},
    {__LINE__, "unequal_exponents", unequal},
    {__LINE__, "reversed_bounds", reversed_bounds},
    {__LINE__, "anchored_at_saturation", anchored_at_saturation()},
    {__LINE__, "steep", steep()},
    {__LINE__, "inside_range_edge", inside_range_edge},
    {__LINE__, "outside_range_edge", outside_range_edge},
    {__LINE__, "across_range_edge", across_range_edge},
    {__LINE__, "negative_exponents", negative_exponents},
};

class lane_check : public ::testing::TestWithParam<soilcol::lane_path> {};

TEST_P(lane_check, passes_for_a_path_this_processor_runs) {
  const soilcol::built_path* path = runnable_lane_path(GetParam());
  if (path == nullptr) GTEST_SKIP() << lane_path_missing(GetParam());
  EXPECT_TRUE(soilcol::path_agrees_everywhere(*path));
  for (const soil_row& row : soils) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(soilcol::path_agrees_for_run(*path, consts_of(row.soil)));
  }
}

INSTANTIATE_TEST_SUITE_P(paths, lane_check, lane_path_choices, lane_path_name);

// best takes the widest path that runs here (each passes its checks for these soils, above),
// and the portable loops where none does.
TEST(lane_path_best, takes_the_widest_path_this_processor_runs) {
  const soilcol::built_path* widest = nullptr;
  for (const soilcol::built_path& path : soilcol::built_paths()) {
    if (widest == nullptr && path.runs_here()) widest = &path;
  }
  for (const soil_row& row : soils) {
    SCOPED_TRACE(row.name);
    const soilcol::lane_loops k =
        soilcol::choose_lane_loops(consts_of(row.soil), soilcol::lane_path::best);
    const soilcol::lane_loops want = widest ? widest->loops : soilcol::plain_lane_loops;
    EXPECT_EQ(k.faces, want.faces);
    EXPECT_EQ(k.nodes, want.nodes);
  }
}

// Forcing a path takes it where the processor has it, and the portable loops elsewhere.
TEST(lane_path_forced, takes_the_path_or_the_portable_loops) {
  const soilcol::step_consts c = consts_of(soil_values{});
  for (const soilcol::lane_path k :
       {soilcol::lane_path::avx512, soilcol::lane_path::avx2,
        soilcol::lane_path::portable}) {
    SCOPED_TRACE(choice_name(k));
    const soilcol::built_path* path = runnable_lane_path(k);
    const soilcol::lane_loops want = path ? path->loops : soilcol::plain_lane_loops;
    EXPECT_EQ(soilcol::choose_lane_loops(c, k).faces, want.faces);
    EXPECT_EQ(soilcol::choose_lane_loops(c, k).nodes, want.nodes);
  }
}

// The faulty paths. Each fault lies where some check must look: the run's own argument -a, the
// arguments next to 0, the middle of the run's range, the far ends of exp's range, NaN; a face
// exactly at thmax, a NaN face, the last partial group of nodes.
const double worked_a = consts_of(soil_values{}).a;

double one_ulp_up(double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); }

template <bool (*wrong_at)(double)>
void faulty_exp(const double* x, double* y, int n) {
  for (int i = 0; i < n; ++i) y[i] = wrong_at(x[i]) ? one_ulp_up(std::exp(x[i])) : std::exp(x[i]);
}

bool nowhere(double) { return false; }
bool at_the_runs_own_argument(double x) { return x == -worked_a; }
bool next_to_zero(double x) { return x != 0 && std::fabs(x) < 0x1p-24; }
bool in_the_runs_range(double x) { return x > -4.6 && x < -4.5; }
bool far_out(double x) { return x > 600; }

void nan_to_zero_exp(const double* x, double* y, int n) {
  for (int i = 0; i < n; ++i) y[i] = std::isnan(x[i]) ? 0.0 : std::exp(x[i]);
}

void wrong_at_saturation(const soilcol::step_consts& c, const double* below, double* q, int n) {
  soilcol::plain_face_loop(c, below, q, n);
  for (int f = 0; f < n; ++f) {
    if ((below[f] + below[f + 1]) / 2 == c.thmax) q[f] = one_ulp_up(q[f]);
  }
}

void nan_face_to_zero(const soilcol::step_consts& c, const double* below, double* q, int n) {
  soilcol::plain_face_loop(c, below, q, n);
  for (int f = 0; f < n; ++f) {
    if (std::isnan(q[f])) q[f] = 0.0;
  }
}

void wrong_in_a_partial_group(const soilcol::step_consts& c, double* u, const double* q, int n) {
  soilcol::plain_node_loop(c, u, q, n);
  if (n % 4 != 0) u[n - 1] = one_ulp_up(u[n - 1]);
}

// The window step as the plain loops make it, one node a partial group into the window off.
void wrong_window_step(const soilcol::step_consts& c, double* below, double* q, int faces,
                       int nodes) {
  soilcol::plain_face_loop(c, below, q, faces);
  soilcol::plain_node_loop(c, below + 1, q, nodes);
  below[faces / 2] = one_ulp_up(below[faces / 2]);
}

bool always() { return true; }

struct fault_row {
  int line;
  const char* name;
  soilcol::built_path path;
  bool for_run, everywhere;  // what the two checks should find on the worked soil
};

constexpr soilcol::lane_loops exact_loops = soilcol::plain_lane_loops;

const fault_row faults[] = {
    {__LINE__, "none", {soilcol::lane_path::avx2, "exact", 4, always, faulty_exp<nowhere>, exact_loops}, true, true},
    {__LINE__, "exp_at_the_runs_own_argument",
     {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<at_the_runs_own_argument>, exact_loops}, false, true},
    {__LINE__, "exp_next_to_zero",
     {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<next_to_zero>, exact_loops}, false, false},
    {__LINE__, "exp_in_the_runs_range",
     {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<in_the_runs_range>, exact_loops}, false, false},
    {__LINE__, "exp_far_out", {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<far_out>, exact_loops}, true, false},
    {__LINE__, "exp_of_nan", {soilcol::lane_path::avx2, "f", 4, always, nan_to_zero_exp, exact_loops}, true, false},
    {__LINE__, "face_at_saturation",
     {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<nowhere>, {wrong_at_saturation, soilcol::plain_node_loop}}, false, true},
    {__LINE__, "nan_face",
     {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<nowhere>, {nan_face_to_zero, soilcol::plain_node_loop}}, false, true},
    {__LINE__, "node_in_a_partial_group",
     {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<nowhere>, {soilcol::plain_face_loop, wrong_in_a_partial_group}}, false, true},
    {__LINE__, "node_of_the_window_step",
     {soilcol::lane_path::avx2, "f", 4, always, faulty_exp<nowhere>, {soilcol::plain_face_loop, soilcol::plain_node_loop, wrong_window_step}}, false, true},
};

TEST(lane_check_faults, each_fault_is_found_by_the_check_that_covers_it) {
  const soilcol::step_consts worked = consts_of(soil_values{});
  for (const fault_row& row : faults) {
    SCOPED_TRACE(std::to_string(row.line) + ": " + row.name);
    EXPECT_EQ(soilcol::path_agrees_for_run(row.path, worked), row.for_run);
    EXPECT_EQ(soilcol::path_agrees_everywhere(row.path), row.everywhere);
  }
}

// With a != b the run's arguments come from both exponents, and each is checked: a path wrong
// only at -b, which a check of a's arguments alone never meets, is refused for that run.
const soilcol::step_consts unequal = consts_of(soil_values{.dth0 = 1.0e-10});
bool at_minus_b(double x) { return x == -unequal.b; }

TEST(lane_check_faults, a_path_wrong_only_at_minus_b_is_refused_where_a_differs_from_b) {
  ASSERT_FALSE(unequal.shared_exp);
  const soilcol::built_path wrong_at_minus_b{soilcol::lane_path::avx2, "f", 4, always,
                                             faulty_exp<at_minus_b>, exact_loops};
  EXPECT_FALSE(soilcol::path_agrees_for_run(wrong_at_minus_b, unequal));
  // Nothing else of it is wrong: the worked soil's arguments pass.
  EXPECT_TRUE(soilcol::path_agrees_for_run(wrong_at_minus_b, consts_of(soil_values{})));
}

}  // namespace
}  // namespace soilcol_test
