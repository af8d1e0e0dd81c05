// The rules a meeting plans by: the block for a range of nodes, the step of the next meeting,
// the records' bound on it, the smoothed speed and the share of nodes.
#include "threads/meeting_plan.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "threads/stepping.hpp"

namespace soilcol {
namespace {

struct block_row {
  int line;
  int nodes, threads, asked;
  int block;
};

// The usual block is 48; a range of fewer than 192 nodes a thread takes a quarter of it, but at
// least 4 where it has them; an asked block is kept within 1 .. the range.
const block_row block_rows[] = {
    {__LINE__, 4001, 2, 0, 48},   // 2000 nodes a thread: the usual block
    {__LINE__, 1001, 4, 0, 48},   // 250: a quarter would be more than 48
    {__LINE__, 384, 2, 0, 48},    // 192: a quarter is 48
    {__LINE__, 380, 2, 0, 47},    // 190: a quarter, rounded down
    {__LINE__, 64, 2, 0, 8},      // 32: a quarter
    {__LINE__, 20, 2, 0, 4},      // 10: a quarter is 2, the shortest block is 4
    {__LINE__, 6, 2, 0, 3},       // 3: the range itself, shorter than the shortest block
    {__LINE__, 1000, 2, 10, 10},  // asked
    {__LINE__, 100, 4, 500, 25},  // asked beyond the range
    {__LINE__, 100, 4, -3, 6},    // not asked: 25 / 4
};

TEST(meeting_plan, the_block_for_a_range) {
  for (const block_row& row : block_rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(chosen_block(row.nodes, row.threads, row.asked), row.block);
  }
}

struct meeting_row {
  int line;
  int j, steps_made;
  double seconds;
  int block, tmax;
  int meeting;
};

// Meetings 4 ms apart at the speed measured since the last; at least two blocks on, never past
// the next progress report or tmax.
const meeting_row meeting_rows[] = {
    {__LINE__, 0, 100, 0.001, 48, 1000000, 400},        // 10 µs a step: 400 steps
    {__LINE__, 20000, 400, 0.002, 48, 1000000, 20800},  // 5 µs a step: 800 steps
    {__LINE__, 0, 100, 1.0, 48, 1000000, 96},           // slow steps: two blocks
    {__LINE__, 5000, 10, 1.0, 12, 1000000, 5024},       // two blocks of 12
    {__LINE__, 0, 100, 1e-9, 48, 1000000, progress_interval},    // fast steps: the report
    {__LINE__, 9990, 100, 1e-9, 48, 1000000, progress_interval},  // the report comes first
    {__LINE__, 9990, 100, 1.0, 48, 1000000, progress_interval},  // before two blocks
    {__LINE__, 0, 100, 0.0, 48, 1000000, progress_interval},  // nothing measured: the report
    {__LINE__, 0, 0, 1e-5, 48, 1000000, 400},           // no step made counts as one
    {__LINE__, 0, 100, 0.001, 48, 250, 250},            // tmax first
};

TEST(meeting_plan, the_next_meeting) {
  for (const meeting_row& row : meeting_rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(next_meeting(row.j, row.steps_made, row.seconds, row.block, row.tmax), row.meeting);
  }
}

TEST(meeting_plan, the_first_meeting_after_two_blocks) {
  EXPECT_EQ(first_meeting(48, 1000000), 96);
  EXPECT_EQ(first_meeting(48, 50), 50);
  EXPECT_EQ(first_meeting(6000, 1000000), progress_interval);
}

TEST(meeting_plan, records_bring_a_meeting_forward) {
  const print_steps every_thousand({1000}, {}, 100000);
  EXPECT_EQ(bounded_by_records(&every_thousand, 3, 0, 10000), 3000);
  EXPECT_EQ(bounded_by_records(&every_thousand, 3, 2500, 10000), 5000);
  EXPECT_EQ(bounded_by_records(&every_thousand, 20, 0, 10000), 10000);
  // The end itself may be the last record's step.
  EXPECT_EQ(bounded_by_records(&every_thousand, 3, 0, 3000), 3000);
  const print_steps listed({}, {5, 7}, 100);
  EXPECT_EQ(bounded_by_records(&listed, 1, 0, 100), 5);
  EXPECT_EQ(bounded_by_records(&listed, 1, 5, 100), 7);
  EXPECT_EQ(bounded_by_records(&listed, 1, 7, 100), 100);
  EXPECT_EQ(bounded_by_records(nullptr, 0, 0, 100), 100);
}

struct speed_row {
  int line;
  double last, node_steps, busy_seconds;
  double smoothed;
};

const speed_row speed_rows[] = {
    {__LINE__, 0.0, 100.0, 1.0, 100.0},    // the first measure alone
    {__LINE__, 100.0, 300.0, 1.0, 200.0},  // the mean of the last and the new
    {__LINE__, 100.0, 300.0, 0.5, 350.0},
    {__LINE__, 50.0, 0.0, 1.0, 50.0},      // nothing stepped: kept
    {__LINE__, 50.0, 10.0, 0.0, 50.0},     // no time measured: kept
};

TEST(meeting_plan, a_speed_smoothed_over_the_meetings) {
  for (const speed_row& row : speed_rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(smoothed_speed(row.last, row.node_steps, row.busy_seconds), row.smoothed);
  }
}

struct share_row {
  int line;
  std::vector<double> speed;
  int nodes, block;
  std::vector<int> first_node;
};

const share_row share_rows[] = {
    {__LINE__, {1.0}, 1000, 48, {0, 1000}},  // one thread: the whole column
    {__LINE__, {1.0, 1.0}, 1000, 48, {0, 500, 1000}},
    {__LINE__, {0.0, 0.0}, 1000, 48, {0, 500, 1000}},  // nothing measured yet: equal
    // A thread in the middle recomputes two margins, so it owns fewer nodes.
    {__LINE__, {1.0, 1.0, 1.0}, 1200, 48, {0, 408, 792, 1200}},
    // A slow thread still owns a block.
    {__LINE__, {1000.0, 1.0}, 200, 48, {0, 152, 200}},
};

TEST(meeting_plan, the_share_of_nodes) {
  for (const share_row& row : share_rows) {
    SCOPED_TRACE(row.line);
    std::vector<int> first_node(row.speed.size() + 1, -1);
    share_nodes(row.speed, row.nodes, row.block, first_node);
    EXPECT_EQ(first_node, row.first_node);
  }
}

}  // namespace
}  // namespace soilcol
