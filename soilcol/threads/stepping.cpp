// The column's time stepping split across threads, each owning a run of nodes in a private
// window with a margin of `block` neighbour nodes, so neighbours meet only once per block of
// that many steps.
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
#include "threads/meeting_plan.hpp"
#include "threads/processor_mask.hpp"
#include "threads/processor_share.hpp"
#include "threads/thread_clocks.hpp"
#include "threads/thread_count.hpp"
#include "threads/thread_wait.hpp"
#include "threads/tuning.hpp"

namespace soilcol {

namespace {

using tuning::most_record_doubles;
using tuning::spin_seconds;

// Doubles in a cache line: windows and edges of different threads share none.
constexpr std::size_t doubles_per_line = 64 / sizeof(double);

using wall_clock = std::chrono::steady_clock;

constexpr int stepping_over = std::numeric_limits<int>::max();

double seconds_since(wall_clock::time_point t) {
  return std::chrono::duration<double>(wall_clock::now() - t).count();
}

std::size_t round_up_to_line(std::size_t n) {
  return (n + doubles_per_line - 1) / doubles_per_line * doubles_per_line;
}

// Doubles in a page: the loops go through a window's nodes, its faces and their own arrays in
// step, and keep them apart in the addresses' low twelve bits (lane_loops.hpp, placed_pass).
constexpr std::size_t page = 4096 / sizeof(double);
constexpr std::size_t nodes_in_page = 0;
using tuning::faces_in_page;
static_assert(faces_in_page < page);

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
  // For a thread that does not step: the meeting after which it steps again, or stepping_over.
  waitable called;
  // Of the interval since the last meeting, written before its last block is published: node
  // updates made (margins included), the time spent on them, and the thread's clocks.
  double node_steps = 0;
  double busy_seconds = 0;
  thread_time time;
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
struct shared_stepping {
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
  // Edges of thread t after block number n: its lowest and its highest `block` own nodes, in
  // the (n % 2) pair of its place, so that a slower neighbour still reads the pair of n - 1.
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

  ~shared_stepping() {
    if (started.value.load() == 0) publish(started, 2);
    for (auto& w : workers) w.join();
  }
};

namespace {

// Where thread t's window begins: the windows follow the column's order, each a whole number of
// cache lines from the next, so that their sum stays the column plus two margins a thread.
std::size_t window_start(const shared_stepping& shared, int t) {
  const std::size_t gap = 2 * static_cast<std::size_t>(shared.block) + 1 + doubles_per_line;
  return round_up_to_line(static_cast<std::size_t>(shared.plan.first_node[t]) + t * gap);
}

std::size_t pool_size(const shared_stepping& shared) {
  return static_cast<std::size_t>(shared.iz + 1) +
         shared.threads * (2 * static_cast<std::size_t>(shared.block) + 1 + 2 * doubles_per_line);
}

enum edge_side { lower_edge = 0, upper_edge = 1 };

double* edge(const shared_stepping& shared, int t, int block_number, edge_side side) {
  return shared.edges.data() +
         shared.edge_stride * (4 * static_cast<std::size_t>(t) + 2 * (block_number % 2) + side);
}

// Where a thread stands in the print steps: the next one, the record it fills there, and the
// observed nodes it owns (by_node[first_point .. last_point)).
struct print_watch {
  std::int64_t next = print_steps::none;
  int record = 0;
  int first_point = 0, last_point = 0;
};

// The watch of a thread that steps nodes lo .. hi-1 from step j on.
print_watch watch_from(const shared_stepping& shared, int j, int lo, int hi) {
  print_watch w;
  if (shared.observed.empty()) return w;
  w.next = shared.prints.after(j);
  const auto first = std::lower_bound(shared.sorted_nodes.begin(), shared.sorted_nodes.end(), lo);
  const auto last = std::lower_bound(first, shared.sorted_nodes.end(), hi);
  w.first_point = static_cast<int>(first - shared.sorted_nodes.begin());
  w.last_point = static_cast<int>(last - shared.sorted_nodes.begin());
  return w;
}

// The owned observed nodes into the watch's record, from a window whose node wlo is nodes[0] and
// whose face wlo is faces[0], right after the print step.
void record_owned(shared_stepping& shared, const print_watch& w, int wlo, const double* nodes,
                  const double* faces) {
  const std::size_t points = shared.observed.size();
  double* const record = shared.records.data() + 2 * points * static_cast<std::size_t>(w.record);
  for (int p = w.first_point; p < w.last_point; ++p) {
    const std::size_t entry = static_cast<std::size_t>(shared.by_node[p]);
    const int node = shared.observed[entry];
    record[entry] = nodes[node - wlo];
    record[points + entry] = faces[node - wlo];
  }
}

// `steps` steps of a window from step j on (advance_window's arguments), stopped after each print
// step among them to record the owned nodes. A window cut into parts keeps its inner nodes' bits:
// each part goes on with the nodes the one before left known, so every node and face of a step
// gets the same operands as in one call.
void advance_block(shared_stepping& shared, int j, int wlo, int whi, int steps, double* nodes,
                   double* faces,
                   double& bottom_sum, top_sums& top, print_watch& w) {
  while (w.next <= static_cast<std::int64_t>(j) + steps) {
    const int part = static_cast<int>(w.next) - j;
    advance_window(shared.c, shared.loops, shared.iz, wlo, whi, part, nodes, faces, bottom_sum,
                   {shared.series, j, &top});
    record_owned(shared, w, wlo, nodes, faces);
    ++w.record;
    j += part;
    steps -= part;
    w.next = shared.prints.after(j);
    // An end that is not the column's has lost a node per step.
    if (wlo > 0) {
      wlo += part;
      nodes += part;
      faces += part;
    }
    if (whi <= shared.iz) whi -= part;
  }
  if (steps > 0) {
    advance_window(shared.c, shared.loops, shared.iz, wlo, whi, steps, nodes, faces, bottom_sum,
                   {shared.series, j, &top});
  }
}

// Hands record r of print step j to the observer; a throwing observer is kept like a report.
void hand_over(shared_stepping& shared, std::int64_t j, int r) {
  if (shared.failure || !*shared.observe) return;
  const std::size_t points = shared.observed.size();
  const double* const record = shared.records.data() + 2 * points * static_cast<std::size_t>(r);
  try {
    (*shared.observe)(observation_record{static_cast<int>(j), std::span(record, points),
                                      std::span(record + points, points)});
  } catch (...) {
    shared.failure = std::current_exception();
  }
}

// An interval from step j planned to end at `end`, ended where its records fill their room.
int records_fit(const shared_stepping& shared, int j, int end) {
  return bounded_by_records(shared.observed.empty() ? nullptr : &shared.prints,
                            shared.record_room, j, end);
}

void report(shared_stepping& shared, int j) {
  if (shared.failure || !*shared.progress) return;
  // A throwing report must not strand the workers: the stepping goes on to its end without
  // further reports and the exception is rethrown after the workers have finished.
  try {
    (*shared.progress)(progress_report{j, shared.th, shared.q, shared.bottom_sum, shared.top});
  } catch (...) {
    shared.failure = std::current_exception();
  }
}

// Thread t's blocks from plan.j to plan.end, its window filled from th and given back to it;
// returns the blocks made. Times run from `since` (a wait for a processor counts) to the end.
int step_interval(shared_stepping& shared, int t, thread_clocks& since) {
  // The plan is read once: the calling thread changes it as soon as the last block is out.
  const meeting_plan& plan = shared.plan;
  const int first_step = plan.j;
  const int end = plan.end;
  const int first_block = plan.blocks;
  const int iz = shared.iz;
  const int block = shared.block;  // steps in a block, nodes in a margin
  const int lo = plan.first_node[t];
  const int hi = plan.first_node[t + 1];
  const int own = hi - lo;
  const bool below = t > 0;
  const bool above = t + 1 < plan.active;
  thread_slot& slot = shared.slots[t];
  const std::size_t start = window_start(shared, t) + block;  // where node lo is kept
  double* const own_nodes = shared.nodes_pool.data() + start;
  double* const own_faces = shared.faces_pool.data() + start;
  // A neighbour near the bottom may recompute face 1 in its margin; only thread 0 counts it.
  double margin_sum = 0.0;
  double& bottom_sum = t == 0 ? shared.bottom_sum : margin_sum;
  // Likewise the top face: only the owner of the top node counts what it turns away.
  top_sums margin_top;
  top_sums& top = hi == iz + 1 ? shared.top : margin_top;

  print_watch watch = watch_from(shared, first_step, lo, hi);
  double busy = 0.0, node_steps = 0.0;
  int block_number = first_block;
  for (int j = first_step; j < end; ++block_number) {
    const int steps = std::min(block, end - j);
    const int wlo = std::max(lo - steps, 0);
    const int whi = std::min(hi + steps, iz + 1);
    double* const window_nodes = own_nodes - (lo - wlo);
    double* const window_faces = own_faces - (lo - wlo);
    if (j == first_step) {
      std::copy(shared.th.begin() + wlo, shared.th.begin() + whi, window_nodes);
      publish(slot.window_taken, first_block + 1);
    } else {
      // The neighbours have finished the block before and published its edges.
      if (below) {
        wait_until(shared.slots[t - 1].blocks_done, block_number, spin_seconds);
        const double* from = edge(shared, t - 1, block_number, upper_edge) + (block - steps);
        std::copy(from, from + steps, window_nodes);
      }
      if (above) {
        wait_until(shared.slots[t + 1].blocks_done, block_number, spin_seconds);
        const double* from = edge(shared, t + 1, block_number, lower_edge);
        std::copy(from, from + steps, own_nodes + own);
      }
    }
    const wall_clock::time_point block_began = wall_clock::now();
    advance_block(shared, j, wlo, whi, steps, window_nodes, window_faces, bottom_sum, top, watch);
    j += steps;
    if (j < end) {
      if (below) {
        std::copy(own_nodes, own_nodes + block, edge(shared, t, block_number + 1, lower_edge));
      }
      if (above) {
        std::copy(own_nodes + own - block, own_nodes + own,
                  edge(shared, t, block_number + 1, upper_edge));
      }
    } else {
      // In an interval of one block a neighbour may still be reading its margin from th.
      if (below) wait_until(shared.slots[t - 1].window_taken, first_block + 1, spin_seconds);
      if (above) wait_until(shared.slots[t + 1].window_taken, first_block + 1, spin_seconds);
      std::copy(own_nodes, own_nodes + own, shared.th.begin() + lo);
      // A report reads the faces of its step too.
      if (j == shared.tmax || j % progress_interval == 0) {
        for (int i = std::max(lo, 1); i < hi; ++i) shared.q[i] = own_faces[i - lo];
        if (hi == iz + 1) shared.q[iz + 1] = own_faces[iz + 1 - lo];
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
    publish(slot.blocks_done, block_number + 1);
  }
  return block_number;
}

// Until the next meeting: one thread per processor the pool gives (all, where forced), the nodes
// in proportion to each thread's measured speed (processors of a shared machine differ).
void share_out(shared_stepping& shared) {
  meeting_plan& plan = shared.plan;
  shared.crowded.clear();
  for (int t = 0; t < plan.active; ++t) {
    const thread_slot& slot = shared.slots[t];
    shared.speed[t] = smoothed_speed(shared.speed[t], slot.node_steps, slot.busy_seconds);
    const int processor = plan.processor[t];
    if (processor >= 0 && crowded_out(slot.time)) shared.crowded.push_back(processor);
  }
  const std::span<const int> claimed = shared.pool->claim(shared.threads, shared.crowded);
  const int given = std::min(static_cast<int>(claimed.size()), shared.threads);
  const int active = shared.forced ? shared.threads : std::max(given, 1);
  for (int t = 0; t < shared.threads; ++t) {
    const int processor = t < given ? claimed[t] : -1;
    // A thread on another processor, or new to the stepping, counts at the mean speed.
    if (processor != plan.processor[t] || t >= plan.active) shared.speed[t] = 0.0;
    plan.processor[t] = processor;
  }
  plan.active = active;
  share_nodes(std::span(shared.speed.data(), static_cast<std::size_t>(active)), shared.iz + 1,
              shared.block,
              std::span(plan.first_node.data(), static_cast<std::size_t>(active) + 1));
}

// The blocks of the run made once the steps up to plan.end are made.
int blocks_at_end(const shared_stepping& shared) {
  const meeting_plan& plan = shared.plan;
  return plan.blocks + (plan.end - plan.j + shared.block - 1) / shared.block;
}

// Thread 0 at the end of an interval: waits, reports, plans the next. Every thread, stepping or
// not, has read the plan before it publishes the block count, so none reads a changing plan.
void meet(shared_stepping& shared, int blocks) {
  meeting_plan& plan = shared.plan;
  for (int t = 1; t < plan.answering; ++t) {
    wait_until(shared.slots[t].blocks_done, blocks, spin_seconds);
  }
  const int made = plan.end - plan.j;
  const double seconds = seconds_since(shared.last_meeting);
  const int before = plan.active;
  if (!shared.observed.empty()) {
    int r = 0;
    for (std::int64_t j = shared.prints.after(plan.j); j <= plan.end; j = shared.prints.after(j)) {
      hand_over(shared, j, r++);
    }
  }
  plan.j = plan.end;
  plan.blocks = blocks;
  if (plan.j % progress_interval == 0) report(shared, plan.j);
  if (plan.j < shared.tmax) {
    share_out(shared);
    plan.end = records_fit(shared, plan.j,
                           next_meeting(plan.j, made, seconds, shared.block, shared.tmax));
  }
  // Threads that stop stepping read this plan and answer once more; afterwards they sleep.
  plan.answering = std::max(before, plan.active);
  shared.last_meeting = wall_clock::now();
  const int meeting = shared.meetings_done.value.load(std::memory_order_relaxed) + 1;
  publish(shared.meetings_done, meeting);
  const bool over = plan.j >= shared.tmax;
  for (int t = over ? plan.active : before; t < (over ? shared.threads : plan.active); ++t) {
    publish(shared.slots[t].called, over ? stepping_over : meeting);
  }
}

// Thread t's steps until the run ends; thread 0, the caller, meets, reports and plans. A thread
// left out sleeps and reads no plan until called back, so the caller need not wait for it.
void step_nodes(shared_stepping& shared, int t) {
  thread_slot& slot = shared.slots[t];
  int meetings = 0;  // the plan of this meeting is the one to follow
  int bound = -1;    // the processor this thread is bound to; -1: the caller's mask
  thread_clocks since;
  while (shared.plan.j < shared.tmax) {
    if (t < shared.plan.active) {
      if (shared.plan.processor[t] != bound) {
        // The wait for a processor while the thread moved is not held against the new one.
        bound = shared.plan.processor[t];
        shared.binder->bind_calling_thread(t, bound);
        since = thread_clocks{};
      }
      const int blocks = step_interval(shared, t, since);
      if (t == 0) {
        meet(shared, blocks);
      } else {
        wait_until(shared.meetings_done, meetings + 1, spin_seconds);
      }
      ++meetings;
    } else {
      publish(slot.blocks_done, blocks_at_end(shared));  // the plan has been read
      wait_until(slot.called, meetings + 1, 0.0);
      meetings = slot.called.value.load(std::memory_order_acquire);
      if (meetings == stepping_over) return;
      since = thread_clocks{};
    }
  }
}

// One thread alone steps the whole column as one window with no meeting, in copies of th and q
// laid out as a window's (the loops' groups of nodes and faces are whole cache lines, the faces
// a quarter of a page from the nodes); th and q are brought up to date for every report, and
// each print step's record goes to the observer at once.
void step_alone(shared_stepping& shared) {
  double* const nodes = shared.nodes_pool.data();
  double* const faces = shared.faces_pool.data();
  std::copy(shared.th.begin(), shared.th.begin() + shared.iz + 1, nodes);
  std::copy(shared.q.begin(), shared.q.begin() + shared.iz + 2, faces);
  print_watch watch = watch_from(shared, 0, 0, shared.iz + 1);
  for (int j = 0; j < shared.tmax;) {
    const int steps = static_cast<int>(std::min<std::int64_t>(
        {progress_interval - j % progress_interval, shared.tmax - j, watch.next - j}));
    advance_window(shared.c, shared.loops, shared.iz, 0, shared.iz + 1, steps, nodes, faces,
                   shared.bottom_sum, {shared.series, j, &shared.top});
    j += steps;
    if (j == watch.next) {
      record_owned(shared, watch, 0, nodes, faces);
      hand_over(shared, j, 0);
      watch.next = shared.prints.after(j);
    }
    if (j % progress_interval == 0 || j == shared.tmax) {
      std::copy(nodes, nodes + shared.iz + 1, shared.th.begin());
      std::copy(faces, faces + shared.iz + 2, shared.q.begin());
    }
    if (j % progress_interval == 0) report(shared, j);
  }
}

// The storage of a stepping with more than one thread, all of it taken here.
void set_up(shared_stepping& shared, int asked_block, std::vector<int> mask) {
  const int n = shared.threads;
  const int nodes = shared.iz + 1;
  shared.block = chosen_block(nodes, n, asked_block);
  shared.plan.first_node.assign(static_cast<std::size_t>(n) + 1, 0);
  shared.plan.processor.assign(static_cast<std::size_t>(n), -1);
  shared.crowded.reserve(static_cast<std::size_t>(n));
  shared.speed.assign(static_cast<std::size_t>(n), 0.0);
  shared.binder = std::make_unique<thread_binder>(std::move(mask), n);
  shared.nodes_pool.assign(pool_size(shared), nodes_in_page);
  shared.faces_pool.assign(pool_size(shared), faces_in_page);
  shared.edge_stride = round_up_to_line(static_cast<std::size_t>(shared.block));
  shared.edges.assign(shared.edge_stride * 4 * n);
  shared.slots = std::make_unique<thread_slot[]>(static_cast<std::size_t>(n));
}

// Starts up to count - 1 workers with every signal blocked in them, so that the record layer's
// handlers run on the calling thread. Returns how many threads the run has, the caller included.
int start_workers(shared_stepping& shared, int count) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  shared.workers.reserve(static_cast<std::size_t>(count - 1));
  for (int t = 1; t < count; ++t) {
    try {
      shared.workers.emplace_back([&shared, t] {
        wait_until(shared.started, 1, 0.0);
        if (shared.started.value.load(std::memory_order_acquire) == 1 && t < shared.threads) {
          step_nodes(shared, t);
        }
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the run goes on with those that started
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return static_cast<int>(shared.workers.size()) + 1;
}

// The observed nodes sorted, and room for one record: all that one thread needs.
void set_up_observation(shared_stepping& shared, observed_nodes&& observed) {
  for (const int node : observed.nodes) {
    if (node < 1 || node > shared.iz) {
      throw std::invalid_argument("an observed node outside 1 .. iz");
    }
  }
  if (observed.nodes.empty() || observed.steps.empty()) return;
  shared.observed = std::move(observed.nodes);
  shared.prints = std::move(observed.steps);
  const std::size_t points = shared.observed.size();
  shared.by_node.resize(points);
  for (std::size_t i = 0; i < points; ++i) shared.by_node[i] = static_cast<int>(i);
  std::sort(shared.by_node.begin(), shared.by_node.end(), [&shared](int a, int b) {
    const int node_a = shared.observed[a], node_b = shared.observed[b];
    return node_a != node_b ? node_a < node_b : a < b;
  });
  shared.sorted_nodes.resize(points);
  for (std::size_t i = 0; i < points; ++i) {
    shared.sorted_nodes[i] = shared.observed[shared.by_node[i]];
  }
  shared.record_room = 1;
  shared.records.assign(2 * points, 0.0);
}

// Room for the records of the print steps between two meetings: at most a report interval's,
// and as many as the bound on their storage allows (at least one, so that the threads may meet
// after every print step).
void set_up_records(shared_stepping& shared) {
  if (shared.observed.empty()) return;
  const std::size_t points = shared.observed.size();
  const std::int64_t fit = static_cast<std::int64_t>(
      std::max<std::size_t>(most_record_doubles / (2 * points), 1));
  shared.record_room = static_cast<int>(
      std::min<std::int64_t>({progress_interval, shared.prints.most(), fit}));
  shared.records.assign(2 * points * static_cast<std::size_t>(shared.record_room), 0.0);
}

}  // namespace

column_stepping::column_stepping(const column_params& p, int iz, int tmax,
                                 const step_options& options, observed_nodes observed)
    : shared_(std::make_unique<shared_stepping>()) {
  shared_stepping& shared = *shared_;
  shared.c = make_step_consts(p);
  shared.loops = choose_lane_loops(shared.c, options.lanes);
  shared.iz = iz;
  shared.tmax = tmax;
  set_up_observation(shared, std::move(observed));
  shared.series = options.series;
  if (iz < 0 || tmax <= 0) return;

  std::vector<int> mask = usable_processors();
  shared.pool = options.processors;
  const int most = shared.pool ? shared.pool->most() : static_cast<int>(mask.size());
  const int wanted = column_threads(options.threads, iz, tmax, most);
  shared.forced = options.threads > 0;
  if (wanted <= 1) {
    shared.nodes_pool.assign(static_cast<std::size_t>(iz) + 1, nodes_in_page);
    shared.faces_pool.assign(static_cast<std::size_t>(iz) + 2, faces_in_page);
    return;
  }
  if (!shared.pool) {
    shared.locks = std::make_unique<processor_locks>(users_lock_file());
    shared.machine = std::make_unique<shared_processors>(mask, *shared.locks, shared.idle);
    shared.pool = shared.machine.get();
  }
  // Started first, so that a system that gives fewer threads sizes the storage for those.
  shared.threads = start_workers(shared, wanted);
  set_up(shared, options.block, std::move(mask));
  set_up_records(shared);
}

column_stepping::~column_stepping() = default;

column_totals column_stepping::run(std::span<double> th, std::span<double> q,
                                   const progress_fn& progress, const observation_fn& observe) {
  shared_stepping& shared = *shared_;
  if (shared.iz < 0) {
    // No node to step; the reports are still due.
    if (!progress) return {};
    for (long long j = progress_interval; j <= shared.tmax; j += progress_interval) {
      progress(progress_report{static_cast<int>(j), th, q, 0.0, {}});
    }
    return {};
  }
  if (shared.tmax <= 0) return {};
  shared.th = th;
  shared.q = q;
  shared.progress = &progress;
  shared.observe = &observe;
  if (shared.threads == 1) {
    step_alone(shared);
  } else {
    share_out(shared);
    // The threads that do not step yet answer the first meeting.
    shared.plan.answering = shared.threads;
    shared.plan.end = records_fit(shared, 0, first_meeting(shared.block, shared.tmax));
    shared.last_meeting = wall_clock::now();
    publish(shared.started, 1);
    step_nodes(shared, 0);
    shared.binder->bind_calling_thread(0, -1);  // the caller's own mask again
    for (auto& w : shared.workers) w.join();
    shared.workers.clear();
    shared.machine.reset();
    shared.locks.reset();  // the processors are free for other runs
  }
  if (shared.failure) std::rethrow_exception(shared.failure);
  return {shared.bottom_sum, shared.top};
}

column_totals step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                          std::span<double> q, const progress_fn& progress,
                          const step_options& options, observed_nodes observed,
                          const observation_fn& observe) {
  column_stepping stepping(p, iz, tmax, options, std::move(observed));
  return stepping.run(th, q, progress, observe);
}

}  // namespace soilcol
