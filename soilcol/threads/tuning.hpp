// Every tuned constant of the threads, each with what holds its value: the test that fails when
// it is doubled or halved, or the benchmark row that shows it. A change of one names its figures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soilcol::tuning {

// --- How many threads (thread_count.cpp) ---

// Below this many nodes per thread the meetings between neighbours and the recomputed margins
// cost more than another core gains. Held by thread_count_test
// column_threads.the_automatic_count_takes_up_to_the_most_only_where_a_column_gains (4001 nodes
// take 31 threads).
inline constexpr int least_nodes_per_thread = 128;

// Below this many face evaluations (iz · tmax) in the whole run, starting threads costs more than
// it gains. Held by the same test (4000 faces: 500 steps take threads, 499 do not).
inline constexpr std::int64_t least_faces_for_threads = 2'000'000;

// --- The block: steps between two meetings of neighbours (meeting_plan.cpp) ---

// A block trades recomputed margin nodes for fewer exchanges: 48 was the fastest of 12, 48 and
// 192 (bench/scenario_bench, group "blocks": 12 and 192 took 1.09x and 1.33x). A thread's range
// of fewer than 4 · 48 nodes takes a quarter of them, but at least 4 where it has them. All three
// held by meeting_plan_test meeting_plan.the_block_for_a_range.
inline constexpr int usual_block = 48;
inline constexpr int block_share_of_range = 4;  // the block is at most range / this
inline constexpr int shortest_block = 4;

// --- The meetings of all threads (meeting_plan.cpp) ---

// Near 1% of the time (a meeting costs tens of microseconds), so a run reacts to a changed load
// within milliseconds. Held by meeting_plan.the_next_meeting (10 µs a step: 400 steps).
inline constexpr double seconds_between_meetings = 0.004;

// A meeting comes at least this many blocks after the last, so that the waits of a block's
// exchange are not paid at every meeting of slow steps. Held by meeting_plan.the_next_meeting
// (slow steps: 96 steps for blocks of 48, 24 for blocks of 12).
inline constexpr int least_blocks_between_meetings = 2;

// The first meeting, after two blocks, lets a starved thread move early. Held by
// meeting_plan.the_first_meeting_after_two_blocks.
inline constexpr int blocks_before_first_meeting = 2;

// A thread's speed is smoothed over the meetings: the new measure weighs this much, the last
// smoothed speed the rest. Held by meeting_plan.a_speed_smoothed_over_the_meetings.
inline constexpr double new_speed_weight = 0.5;

// --- Waiting (thread_wait.hpp, stepping.cpp) ---

// Spin before sleeping: a wake-up costs tens of microseconds and a late neighbour delays the
// ones beyond it; a thread on a shared processor gives it up at the next meeting. Shown by
// bench/scenario_bench's idle rows: a spin of 50 µs took 1.25x the wall time and 1.12x the
// processor time of 200 µs, and 800 µs 1.03x the wall time (7 paired runs each). No test holds
// it: no test judges speed.
inline constexpr double spin_seconds = 200e-6;

// A spinning thread reads the clock only every this many turns (a turn is some tens of
// nanoseconds, a clock read about as much). No test or benchmark row has measured it against
// other values.
inline constexpr int turns_between_clock_reads = 32;

// --- Crowded processors (thread_clocks.cpp, processor_share) ---

// Shorter intervals than this say nothing reliable about the processor time. Held by
// thread_count_test crowded_out.its_bar_lies_between_what_an_own_and_a_shared_processor_lose
// (0.3 ms measured, 0.15 ms not).
inline constexpr double least_measured_seconds = 200e-6;

// A thread that shares its processor with one other busy task loses about half of its time; one
// that has the processor to itself loses a few percent at most (interrupts, the host). A thread
// that lost more than this share is crowded out. Held by the same test (a fifth lost is not
// crowded, three tenths are, half is).
inline constexpr double crowded_share = 0.25;

// The system counts idle time in ticks of some 10 ms: over shorter looks one tick's rounding
// would decide. Shown by bench/scenario_bench's rows "a mask of 2 processors, a busy loop bound
// to one" and "busy loops bound to 10 of the 15 processors"; no test holds its value (the tests
// count in looks).
inline constexpr double least_look_seconds = 0.05;

// A processor given up comes back once the system counted it idle for more than this share of a
// look. Held by processor_share_test
// shared_processors.a_crowded_processor_comes_back_only_once_the_system_saw_it_idle (a third is
// not enough, 0.58 is).
inline constexpr double idle_share_to_come_back = 0.5;

// --- Memory and placement (stepping.cpp) ---

// The most doubles of observation records kept between two meetings (4 MiB); a meeting comes
// early where the print steps since the last would need more. It bounds memory, so no test
// fails when it changes; stepping_observation_test's every_node_every_step reaches it (room for
// 65 records of 4001 nodes), so that the early meetings are stepped through.
inline constexpr std::size_t most_record_doubles = std::size_t{1} << 19;

// A window's faces start this many doubles into a page, its nodes at a page's start: a load
// whose address matches an earlier store's in its low twelve bits waits for it. Shown by
// bench/kernel_bench and stepping_bench (faces eight doubles from the nodes took 1.035x).
inline constexpr std::size_t faces_in_page = 4096 / sizeof(double) / 4;

}  // namespace soilcol::tuning
