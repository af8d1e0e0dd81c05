// The column's time stepping split across threads, each owning a run of nodes in a private
// window with a margin of m neighbour nodes, so neighbours meet only once per block of m steps.
// Every node gets the same operations on the same operands however the nodes are shared out:
// the same bits for every thread count.
// All threads meet at each progress report and every few milliseconds; then th holds the whole
// column, and the calling thread reports, takes processors from the pool and shares the nodes out.
#include "threads/stepping.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "lanes/column_window.hpp"
#include "lanes/lane_choice.hpp"
#include "threads/column_split.hpp"
#include "threads/processor_mask.hpp"
#include "threads/processor_share.hpp"
#include "threads/thread_clocks.hpp"
#include "threads/thread_count.hpp"
#include "threads/thread_wait.hpp"

namespace soilcol {

namespace {

// Steps between two meetings of neighbours: a block trades recomputed margin nodes for fewer
// exchanges; 48 was the fastest of 12, 48 and 192; short ranges use a quarter of the owned nodes.
constexpr int shortest_block = 4;
constexpr int usual_block = 48;

// Meetings of all threads near 1% of the time (one costs tens of microseconds), so a run reacts
// to a changed load within milliseconds; the first, after two blocks, lets a starved thread move.
constexpr double seconds_between_meetings = 0.004;
constexpr int blocks_before_first_meeting = 2;

// Spin before sleeping: a wake-up costs tens of microseconds and a late neighbour delays the ones
// beyond it; a thread on a shared processor gives it up at the next meeting.
constexpr double spin_seconds = 200e-6;

// The most doubles of observation records kept between two meetings (4 MiB); a meeting comes
// early where the print steps since the last would need more.
constexpr std::size_t most_record_doubles = std::size_t{1} << 19;

// Doubles in a cache line: windows and edges of different threads share none.
constexpr std::size_t line = 64 / sizeof(double);

using wall_clock = std::chrono::steady_clock;

constexpr int run_over = std::numeric_limits<int>::max();

double seconds_since(wall_clock::time_point t) {
  return std::chrono::duration<double>(wall_clock::now() - t).count();
}

std::size_t round_up_to_line(std::size_t n) { return (n + line - 1) / line * line; }

// Doubles in a page: the loops go through a window's nodes, its faces and their own arrays in
// step, and keep them apart in the addresses' low twelve bits (lane_loops.hpp, placed_pass).
constexpr std::size_t page = 4096 / sizeof(double);
constexpr std::size_t nodes_in_page = 0;
constexpr std::size_t faces_in_page = page / 4;

// Doubles starting on a cache line, `in_page` doubles into a page.
class line_buffer {
 public:
  void assign(std::size_t n, std::size_t in_page = 0) {
    storage_.assign(n + page, 0.0);
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.data()) / sizeof(double);
    data_ = storage_.data() + (in_page + page - at % page) % page;
  }
  double* data() const { return data_; }

 private:
  std::vector<double> storage_;
  double* data_ = nullptr;
};

// What one thread publishes, on cache lines of its own.
struct alignas(64) thread_slot {
  waitable blocks_done;  // blocks of the run this thread has finished
  // 1 + the first block of the interval whose window this thread has taken from th: until then
  // its neighbours must not put their nodes back into th.
  waitable window_taken;
  // For a thread that does not step: the meeting after which it steps again, or run_over.
  waitable called;
  // Of the interval since the last meeting, written before its last block is published: node
  // updates made (margins included), the time spent on them, and the thread's clocks.
  double node_steps = 0;
  double busy_seconds = 0;
  thread_time time;
};

// What the calling thread decides at a meeting for the steps up to the next one.
struct meeting_plan {
  int j = 0;       // steps made
  int k = 0;       // blocks made
  int end = 0;     // the step after which the threads meet again
  int active = 1;  // threads 0 .. active-1 step; the others sleep until they are called back
  int answering = 1;  // threads 0 .. answering-1 report at the next meeting
  std::vector<int> first_node;  // thread t owns nodes first_node[t] .. first_node[t+1]-1
  std::vector<int> processor;   // of thread t: a processor, or -1 where the system places it
};

// A thread's clocks at one moment.
struct thread_clocks {
  wall_clock::time_point wall = wall_clock::now();
  double cpu = thread_cpu_seconds();
  double queued = thread_queued_seconds();
};

}  // namespace

// Everything the threads of one stepping share. Set up by the calling thread before any worker
// steps; afterwards only the calling thread changes the plan, at a meeting.
struct column_run {
  step_consts c{};
  lane_loops loops = plain_lane_loops;
  int iz = 0;
  int tmax = 0;
  int threads = 1;      // started, the caller included
  bool forced = false;  // exactly `threads` step
  int block = 1;        // most steps between two meetings of neighbours; least nodes a thread owns
  meeting_plan plan;
  std::vector<int> crowded;  // storage for the meeting: processors whose thread was crowded out
  std::vector<double> speed;  // of each thread, smoothed over the meetings

  std::unique_ptr<processor_locks> locks;  // of the machine's pool
  system_idle_account idle;
  std::unique_ptr<shared_processors> machine;
  processor_pool* pool = nullptr;
  std::unique_ptr<thread_binder> binder;

  // Thread t's window: nodes_pool and faces_pool from window_start(t), room for `block` nodes
  // below its first node, its own nodes, `block` nodes above and one more face. One thread
  // alone: the whole column and its faces.
  line_buffer nodes_pool, faces_pool;
  // Edges of thread t after block k: its lowest and its highest `block` own nodes, in the
  // (k % 2) pair of its place, so that a slower neighbour still reads the pair of block k - 1.
  line_buffer edges;
  std::size_t edge_stride = 0;

  std::span<double> th, q;
  const progress_fn* progress = nullptr;

  // The observed nodes, in the records' order and sorted (by_node[i]: the entry of the i-th
  // lowest), the print steps, and room for the records of the print steps between two meetings:
  // record r holds th of every node, then q.
  std::vector<int> observed, sorted_nodes, by_node;
  print_steps prints;
  int record_room = 0;
  std::vector<double> records;
  const observation_fn* observe = nullptr;
  double bottom_sum = 0.0;  // kept by thread 0, whose window always holds face 1
  const top_series* series = nullptr;
  top_sums top;  // kept by the thread that owns the top node
  std::exception_ptr failure;  // thrown by progress; rethrown when the stepping is over
  wall_clock::time_point last_meeting;

  std::unique_ptr<thread_slot[]> slots;
  waitable meetings_done;  // meetings closed by the calling thread
  waitable started;        // 1: the workers step; 2: they leave without a step
  std::vector<std::thread> workers;

  ~column_run() {
    if (started.value.load() == 0) publish(started, 2);
    for (auto& w : workers) w.join();
  }
};

namespace {

// Where thread t's window begins: the windows follow the column's order, each a whole number of
// cache lines from the next, so that their sum stays the column plus two margins a thread.
std::size_t window_start(const column_run& run, int t) {
  const std::size_t gap = 2 * static_cast<std::size_t>(run.block) + 1 + line;
  return round_up_to_line(static_cast<std::size_t>(run.plan.first_node[t]) + t * gap);
}

std::size_t pool_size(const column_run& run) {
  return static_cast<std::size_t>(run.iz + 1) +
         run.threads * (2 * static_cast<std::size_t>(run.block) + 1 + 2 * line);
}

enum edge_side { lower_edge = 0, upper_edge = 1 };

double* edge(const column_run& run, int t, int k, edge_side side) {
  return run.edges.data() + run.edge_stride * (4 * static_cast<std::size_t>(t) + 2 * (k % 2) + side);
}

// Where a thread stands in the print steps: the next one, the record it fills there, and the
// observed nodes it owns (by_node[first_point .. last_point)).
struct print_watch {
  std::int64_t next = print_steps::none;
  int record = 0;
  int first_point = 0, last_point = 0;
};

// The watch of a thread that steps nodes lo .. hi-1 from step j on.
print_watch watch_from(const column_run& run, int j, int lo, int hi) {
  print_watch w;
  if (run.observed.empty()) return w;
  w.next = run.prints.after(j);
  const auto first = std::lower_bound(run.sorted_nodes.begin(), run.sorted_nodes.end(), lo);
  const auto last = std::lower_bound(first, run.sorted_nodes.end(), hi);
  w.first_point = static_cast<int>(first - run.sorted_nodes.begin());
  w.last_point = static_cast<int>(last - run.sorted_nodes.begin());
  return w;
}

// The owned observed nodes into the watch's record, from a window whose node wlo is u[0] and
// whose face wlo is q[0], right after the print step.
void record_owned(column_run& run, const print_watch& w, int wlo, const double* u,
                  const double* q) {
  const std::size_t points = run.observed.size();
  double* const record = run.records.data() + 2 * points * static_cast<std::size_t>(w.record);
  for (int p = w.first_point; p < w.last_point; ++p) {
    const std::size_t entry = static_cast<std::size_t>(run.by_node[p]);
    const int node = run.observed[entry];
    record[entry] = u[node - wlo];
    record[points + entry] = q[node - wlo];
  }
}

// `steps` steps of a window from step j on (advance_window's arguments), stopped after each print
// step among them to record the owned nodes. A window cut into parts keeps its inner nodes' bits:
// each part goes on with the nodes the one before left known, so every node and face of a step
// gets the same operands as in one call.
void advance_block(column_run& run, int j, int wlo, int whi, int steps, double* u, double* q,
                   double& bottom_sum, top_sums& top, print_watch& w) {
  while (w.next <= static_cast<std::int64_t>(j) + steps) {
    const int part = static_cast<int>(w.next) - j;
    advance_window(run.c, run.loops, run.iz, wlo, whi, part, u, q, bottom_sum,
                   {run.series, j, &top});
    record_owned(run, w, wlo, u, q);
    ++w.record;
    j += part;
    steps -= part;
    w.next = run.prints.after(j);
    // An end that is not the column's has lost a node per step.
    if (wlo > 0) {
      wlo += part;
      u += part;
      q += part;
    }
    if (whi <= run.iz) whi -= part;
  }
  if (steps > 0) {
    advance_window(run.c, run.loops, run.iz, wlo, whi, steps, u, q, bottom_sum,
                   {run.series, j, &top});
  }
}

// Hands record r of print step j to the observer; a throwing observer is kept like a report.
void hand_over(column_run& run, std::int64_t j, int r) {
  if (run.failure || !*run.observe) return;
  const std::size_t points = run.observed.size();
  const double* const record = run.records.data() + 2 * points * static_cast<std::size_t>(r);
  try {
    (*run.observe)(observation_record{static_cast<int>(j), std::span(record, points),
                                      std::span(record + points, points)});
  } catch (...) {
    run.failure = std::current_exception();
  }
}

// The end of an interval from step j on that was planned to end at `end`, brought forward so
// that the records of its print steps fit the room.
int bounded_by_records(const column_run& run, int j, int end) {
  if (run.observed.empty()) return end;
  std::int64_t step = j;
  for (int r = 0; r < run.record_room; ++r) {
    step = run.prints.after(step);
    if (step >= end) return end;
  }
  return static_cast<int>(step);
}

void report(column_run& run, int j) {
  if (run.failure || !*run.progress) return;
  // A throwing report must not strand the workers: the stepping goes on to its end without
  // further reports and the exception is rethrown after the workers have finished.
  try {
    (*run.progress)(progress_report{j, run.th, run.q, run.bottom_sum, run.top});
  } catch (...) {
    run.failure = std::current_exception();
  }
}

// Thread t's blocks from plan.j to plan.end, its window filled from th and given back to it;
// returns the blocks made. Times run from `since` (a wait for a processor counts) to the end.
int step_interval(column_run& run, int t, thread_clocks& since) {
  // The plan is read once: the calling thread changes it as soon as the last block is out.
  const meeting_plan& plan = run.plan;
  const int first_step = plan.j;
  const int end = plan.end;
  const int first_block = plan.k;
  const int iz = run.iz;
  const int m = run.block;
  const int lo = plan.first_node[t];
  const int hi = plan.first_node[t + 1];
  const int own = hi - lo;
  const bool below = t > 0;
  const bool above = t + 1 < plan.active;
  thread_slot& slot = run.slots[t];
  const std::size_t start = window_start(run, t) + m;  // where node lo is kept
  double* const nodes = run.nodes_pool.data() + start;
  double* const faces = run.faces_pool.data() + start;
  // A neighbour near the bottom may recompute face 1 in its margin; only thread 0 counts it.
  double margin_sum = 0.0;
  double& bottom_sum = t == 0 ? run.bottom_sum : margin_sum;
  // Likewise the top face: only the owner of the top node counts what it turns away.
  top_sums margin_top;
  top_sums& top = hi == iz + 1 ? run.top : margin_top;

  print_watch watch = watch_from(run, first_step, lo, hi);
  double busy = 0.0, node_steps = 0.0;
  int k = first_block;
  for (int j = first_step; j < end; ++k) {
    const int steps = std::min(m, end - j);
    const int wlo = std::max(lo - steps, 0);
    const int whi = std::min(hi + steps, iz + 1);
    double* const u = nodes - (lo - wlo);
    double* const qw = faces - (lo - wlo);
    if (j == first_step) {
      std::copy(run.th.begin() + wlo, run.th.begin() + whi, u);
      publish(slot.window_taken, first_block + 1);
    } else {
      // The neighbours have finished block k-1 and published its edges.
      if (below) {
        wait_until(run.slots[t - 1].blocks_done, k, spin_seconds);
        const double* from = edge(run, t - 1, k, upper_edge) + (m - steps);
        std::copy(from, from + steps, u);
      }
      if (above) {
        wait_until(run.slots[t + 1].blocks_done, k, spin_seconds);
        const double* from = edge(run, t + 1, k, lower_edge);
        std::copy(from, from + steps, nodes + own);
      }
    }
    const wall_clock::time_point block_began = wall_clock::now();
    advance_block(run, j, wlo, whi, steps, u, qw, bottom_sum, top, watch);
    j += steps;
    if (j < end) {
      if (below) std::copy(nodes, nodes + m, edge(run, t, k + 1, lower_edge));
      if (above) std::copy(nodes + own - m, nodes + own, edge(run, t, k + 1, upper_edge));
    } else {
      // In an interval of one block a neighbour may still be reading its margin from th.
      if (below) wait_until(run.slots[t - 1].window_taken, first_block + 1, spin_seconds);
      if (above) wait_until(run.slots[t + 1].window_taken, first_block + 1, spin_seconds);
      std::copy(nodes, nodes + own, run.th.begin() + lo);
      // A report reads the faces of its step too.
      if (j == run.tmax || j % progress_interval == 0) {
        for (int i = std::max(lo, 1); i < hi; ++i) run.q[i] = faces[i - lo];
        if (hi == iz + 1) run.q[iz + 1] = faces[iz + 1 - lo];
      }
    }
    busy += seconds_since(block_began);
    // Its own nodes in every step, and a margin on each side that shrinks from steps - 1 nodes
    // to none.
    const int sides = (wlo < lo) + (whi > hi);
    node_steps += static_cast<double>(own) * steps + sides * steps * (steps - 1) / 2.0;
    if (j == end) {
      slot.node_steps = node_steps;
      slot.busy_seconds = busy;
      const thread_clocks now;
      slot.time = {std::chrono::duration<double>(now.wall - since.wall).count(),
                   now.cpu - since.cpu, now.queued - since.queued};
      since = now;
    }
    publish(slot.blocks_done, k + 1);
  }
  return k;
}

// The step of the next meeting after step j, from how long the steps since the last took.
int next_meeting(const column_run& run, int j, int steps_made, double seconds) {
  const int report_at = (j / progress_interval + 1) * progress_interval;
  const double per_step = seconds / std::max(steps_made, 1);
  const double wanted = per_step > 0 ? seconds_between_meetings / per_step : progress_interval;
  const int steps = static_cast<int>(std::clamp(wanted, 2.0 * run.block, 1.0 * progress_interval));
  return bounded_by_records(run, j, static_cast<int>(std::min<std::int64_t>(
                                        {run.tmax, report_at, static_cast<std::int64_t>(j) + steps})));
}

// Until the next meeting: one thread per processor the pool gives (all, where forced), the nodes
// in proportion to each thread's measured speed (processors of a shared machine differ).
void share_out(column_run& run) {
  meeting_plan& plan = run.plan;
  run.crowded.clear();
  for (int t = 0; t < plan.active; ++t) {
    const thread_slot& s = run.slots[t];
    if (s.busy_seconds > 0 && s.node_steps > 0) {
      const double measured = s.node_steps / s.busy_seconds;
      run.speed[t] = run.speed[t] > 0 ? 0.5 * (run.speed[t] + measured) : measured;
    }
    const int p = plan.processor[t];
    if (p >= 0 && crowded_out(s.time)) run.crowded.push_back(p);
  }
  const std::span<const int> claimed = run.pool->claim(run.threads, run.crowded);
  const int given = std::min(static_cast<int>(claimed.size()), run.threads);
  const int active = run.forced ? run.threads : std::max(given, 1);
  for (int t = 0; t < run.threads; ++t) {
    const int p = t < given ? claimed[t] : -1;
    // A thread on another processor, or new to the stepping, counts at the mean speed.
    if (p != plan.processor[t] || t >= plan.active) run.speed[t] = 0.0;
    plan.processor[t] = p;
  }
  plan.active = active;
  balance_split(std::span(run.speed.data(), static_cast<std::size_t>(active)), run.iz + 1,
                active == 1 ? run.iz + 1 : run.block, (run.block - 1) / 2.0,
                std::span(plan.first_node.data(), static_cast<std::size_t>(active) + 1));
}

// The blocks of the run made once the steps up to plan.end are made.
int blocks_at_end(const column_run& run) {
  const meeting_plan& plan = run.plan;
  return plan.k + (plan.end - plan.j + run.block - 1) / run.block;
}

// Thread 0 at the end of an interval: waits, reports, plans the next. Every thread, stepping or
// not, has read the plan before it publishes the block count, so none reads a changing plan.
void meet(column_run& run, int blocks) {
  meeting_plan& plan = run.plan;
  for (int t = 1; t < plan.answering; ++t) {
    wait_until(run.slots[t].blocks_done, blocks, spin_seconds);
  }
  const int made = plan.end - plan.j;
  const double seconds = seconds_since(run.last_meeting);
  const int before = plan.active;
  if (!run.observed.empty()) {
    int r = 0;
    for (std::int64_t j = run.prints.after(plan.j); j <= plan.end; j = run.prints.after(j)) {
      hand_over(run, j, r++);
    }
  }
  plan.j = plan.end;
  plan.k = blocks;
  if (plan.j % progress_interval == 0) report(run, plan.j);
  if (plan.j < run.tmax) {
    share_out(run);
    plan.end = next_meeting(run, plan.j, made, seconds);
  }
  // Threads that stop stepping read this plan and answer once more; afterwards they sleep.
  plan.answering = std::max(before, plan.active);
  run.last_meeting = wall_clock::now();
  const int meeting = run.meetings_done.value.load(std::memory_order_relaxed) + 1;
  publish(run.meetings_done, meeting);
  const bool over = plan.j >= run.tmax;
  for (int t = over ? plan.active : before; t < (over ? run.threads : plan.active); ++t) {
    publish(run.slots[t].called, over ? run_over : meeting);
  }
}

// Thread t's steps until the run ends; thread 0, the caller, meets, reports and plans. A thread
// left out sleeps and reads no plan until called back, so the caller need not wait for it.
void step_nodes(column_run& run, int t) {
  thread_slot& slot = run.slots[t];
  int meetings = 0;  // the plan of this meeting is the one to follow
  int bound = -1;    // the processor this thread is bound to; -1: the caller's mask
  thread_clocks since;
  while (run.plan.j < run.tmax) {
    if (t < run.plan.active) {
      if (run.plan.processor[t] != bound) {
        // The wait for a processor while the thread moved is not held against the new one.
        bound = run.plan.processor[t];
        run.binder->bind_calling_thread(t, bound);
        since = thread_clocks{};
      }
      const int blocks = step_interval(run, t, since);
      if (t == 0) {
        meet(run, blocks);
      } else {
        wait_until(run.meetings_done, meetings + 1, spin_seconds);
      }
      ++meetings;
    } else {
      publish(slot.blocks_done, blocks_at_end(run));  // the plan has been read
      wait_until(slot.called, meetings + 1, 0.0);
      meetings = slot.called.value.load(std::memory_order_acquire);
      if (meetings == run_over) return;
      since = thread_clocks{};
    }
  }
}

// One thread alone steps the whole column as one window with no meeting, in copies of th and q
// laid out as a window's (the loops' groups of nodes and faces are whole cache lines, the faces
// a quarter of a page from the nodes); th and q are brought up to date for every report, and
// each print step's record goes to the observer at once.
void step_alone(column_run& run) {
  double* const u = run.nodes_pool.data();
  double* const q = run.faces_pool.data();
  std::copy(run.th.begin(), run.th.begin() + run.iz + 1, u);
  std::copy(run.q.begin(), run.q.begin() + run.iz + 2, q);
  print_watch watch = watch_from(run, 0, 0, run.iz + 1);
  for (int j = 0; j < run.tmax;) {
    const int steps = static_cast<int>(std::min<std::int64_t>(
        {progress_interval - j % progress_interval, run.tmax - j, watch.next - j}));
    advance_window(run.c, run.loops, run.iz, 0, run.iz + 1, steps, u, q, run.bottom_sum,
                   {run.series, j, &run.top});
    j += steps;
    if (j == watch.next) {
      record_owned(run, watch, 0, u, q);
      hand_over(run, j, 0);
      watch.next = run.prints.after(j);
    }
    if (j % progress_interval == 0 || j == run.tmax) {
      std::copy(u, u + run.iz + 1, run.th.begin());
      std::copy(q, q + run.iz + 2, run.q.begin());
    }
    if (j % progress_interval == 0) report(run, j);
  }
}

int chosen_block(int nodes, int threads, int asked) {
  const int least_owned = nodes / threads;
  if (asked > 0) return std::clamp(asked, 1, least_owned);
  return std::clamp(std::min(usual_block, least_owned / 4), std::min(shortest_block, least_owned),
                    least_owned);
}

// The storage of a stepping with more than one thread, all of it taken here.
void set_up(column_run& run, int asked_block, std::vector<int> mask) {
  const int n = run.threads;
  const int nodes = run.iz + 1;
  run.block = chosen_block(nodes, n, asked_block);
  run.plan.first_node.assign(static_cast<std::size_t>(n) + 1, 0);
  run.plan.processor.assign(static_cast<std::size_t>(n), -1);
  run.crowded.reserve(static_cast<std::size_t>(n));
  run.speed.assign(static_cast<std::size_t>(n), 0.0);
  run.binder = std::make_unique<thread_binder>(std::move(mask), n);
  run.nodes_pool.assign(pool_size(run), nodes_in_page);
  run.faces_pool.assign(pool_size(run), faces_in_page);
  run.edge_stride = round_up_to_line(static_cast<std::size_t>(run.block));
  run.edges.assign(run.edge_stride * 4 * n);
  run.slots = std::make_unique<thread_slot[]>(static_cast<std::size_t>(n));
}

// Starts up to count - 1 workers with every signal blocked in them, so that the record layer's
// handlers run on the calling thread. Returns how many threads the run has, the caller included.
int start_workers(column_run& run, int count) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  run.workers.reserve(static_cast<std::size_t>(count - 1));
  for (int t = 1; t < count; ++t) {
    try {
      run.workers.emplace_back([&run, t] {
        wait_until(run.started, 1, 0.0);
        if (run.started.value.load(std::memory_order_acquire) == 1 && t < run.threads) {
          step_nodes(run, t);
        }
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the run goes on with those that started
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return static_cast<int>(run.workers.size()) + 1;
}

// The observed nodes sorted, and room for one record: all that one thread needs.
void set_up_observation(column_run& run, observed_nodes&& observed) {
  for (const int node : observed.nodes) {
    if (node < 1 || node > run.iz) throw std::invalid_argument("an observed node outside 1 .. iz");
  }
  if (observed.nodes.empty() || observed.steps.empty()) return;
  run.observed = std::move(observed.nodes);
  run.prints = std::move(observed.steps);
  const std::size_t points = run.observed.size();
  run.by_node.resize(points);
  for (std::size_t i = 0; i < points; ++i) run.by_node[i] = static_cast<int>(i);
  std::sort(run.by_node.begin(), run.by_node.end(), [&run](int a, int b) {
    return run.observed[a] != run.observed[b] ? run.observed[a] < run.observed[b] : a < b;
  });
  run.sorted_nodes.resize(points);
  for (std::size_t i = 0; i < points; ++i) run.sorted_nodes[i] = run.observed[run.by_node[i]];
  run.record_room = 1;
  run.records.assign(2 * points, 0.0);
}

// Room for the records of the print steps between two meetings: at most a report interval's,
// and as many as the bound on their storage allows (at least one, so that the threads may meet
// after every print step).
void set_up_records(column_run& run) {
  if (run.observed.empty()) return;
  const std::size_t points = run.observed.size();
  const std::int64_t fit = static_cast<std::int64_t>(
      std::max<std::size_t>(most_record_doubles / (2 * points), 1));
  run.record_room = static_cast<int>(
      std::min<std::int64_t>({progress_interval, run.prints.most(), fit}));
  run.records.assign(2 * points * static_cast<std::size_t>(run.record_room), 0.0);
}

}  // namespace

column_stepping::column_stepping(const column_params& p, int iz, int tmax,
                                 const step_options& options, observed_nodes observed)
    : run_(std::make_unique<column_run>()) {
  column_run& run = *run_;
  run.c = make_step_consts(p);
  run.loops = choose_lane_loops(run.c, options.lanes);
  run.iz = iz;
  run.tmax = tmax;
  set_up_observation(run, std::move(observed));
  run.series = options.series;
  if (iz < 0 || tmax <= 0) return;

  std::vector<int> mask = usable_processors();
  run.pool = options.processors;
  const int most = run.pool ? run.pool->most() : static_cast<int>(mask.size());
  const int wanted = column_threads(options.threads, iz, tmax, most);
  run.forced = options.threads > 0;
  if (wanted <= 1) {
    run.nodes_pool.assign(static_cast<std::size_t>(iz) + 1, nodes_in_page);
    run.faces_pool.assign(static_cast<std::size_t>(iz) + 2, faces_in_page);
    return;
  }
  if (!run.pool) {
    run.locks = std::make_unique<processor_locks>(users_lock_file());
    run.machine = std::make_unique<shared_processors>(mask, *run.locks, run.idle);
    run.pool = run.machine.get();
  }
  // Started first, so that a system that gives fewer threads sizes the storage for those.
  run.threads = start_workers(run, wanted);
  set_up(run, options.block, std::move(mask));
  set_up_records(run);
}

column_stepping::~column_stepping() = default;

column_totals column_stepping::run(std::span<double> th, std::span<double> q,
                                   const progress_fn& progress, const observation_fn& observe) {
  column_run& run = *run_;
  if (run.iz < 0) {
    // No node to step; the reports are still due.
    if (!progress) return {};
    for (long long j = progress_interval; j <= run.tmax; j += progress_interval) {
      progress(progress_report{static_cast<int>(j), th, q, 0.0, {}});
    }
    return {};
  }
  if (run.tmax <= 0) return {};
  run.th = th;
  run.q = q;
  run.progress = &progress;
  run.observe = &observe;
  if (run.threads == 1) {
    step_alone(run);
  } else {
    share_out(run);
    run.plan.answering = run.threads;  // the threads that do not step yet answer the first meeting
    run.plan.end = bounded_by_records(
        run, 0, std::min({run.tmax, progress_interval, blocks_before_first_meeting * run.block}));
    run.last_meeting = wall_clock::now();
    publish(run.started, 1);
    step_nodes(run, 0);
    run.binder->bind_calling_thread(0, -1);  // the caller's own mask again
    for (auto& w : run.workers) w.join();
    run.workers.clear();
    run.machine.reset();
    run.locks.reset();  // the processors are free for other runs
  }
  if (run.failure) std::rethrow_exception(run.failure);
  return {run.bottom_sum, run.top};
}

column_totals step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                          std::span<double> q, const progress_fn& progress,
                          const step_options& options, observed_nodes observed,
                          const observation_fn& observe) {
  column_stepping stepping(p, iz, tmax, options, std::move(observed));
  return stepping.run(th, q, progress, observe);
}

}  // namespace soilcol
