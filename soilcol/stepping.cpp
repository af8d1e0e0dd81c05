// The explicit time stepping of the soil column, split across threads that each own a run of
// consecutive nodes and meet their two neighbours only every few steps.
//
// A node's new value depends on its own old value and its two neighbours' old values, so after
// m steps it depends on the nodes within m of it. Each thread copies its nodes and m neighbour
// nodes on each side into a private window, steps the window m times with exactly the operations
// of the water balance (the margin shrinks by one node per step), and publishes its own nodes.
// Every node value is computed by the same operations from the same operands whatever the number
// of threads and wherever the ranges end, so the results are the same bits for every count.
//
// All threads meet where a progress report is due. There the calling thread reports and shares
// the nodes out anew in proportion to how fast each thread has been, since the processors of a
// shared or virtual machine do not all run at the same speed.
#include "stepping.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "column_split.hpp"
#include "column_window.hpp"
#include "face_loop_choice.hpp"
#include "thread_count.hpp"

namespace soilcol {

namespace {

constexpr int progress_interval = 10000;

// Steps between two meetings of neighbouring threads: longer blocks meet less often but recompute
// more margin nodes (a block of m steps costs about m·(m-1) extra face evaluations per thread
// and neighbour).
constexpr int steps_between_meetings = 32;

// A waiting thread first spins (a block takes some ten microseconds or more), then yields the
// processor to whatever else may be waiting for it (perhaps the very thread it waits for), and
// only then sleeps: waking a sleeping thread costs far more than a block on a virtual machine.
constexpr int spins_before_yield = 200;
constexpr int yields_before_sleep = 1000;

using wall_clock = std::chrono::steady_clock;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void wait_for(const std::atomic<int>& a, int at_least) {
  for (int spin = 0; spin < spins_before_yield; ++spin) {
    if (a.load(std::memory_order_acquire) >= at_least) return;
    cpu_relax();
  }
  for (int turn = 0; turn < yields_before_sleep; ++turn) {
    if (a.load(std::memory_order_acquire) >= at_least) return;
    sched_yield();
  }
  for (;;) {
    const int seen = a.load(std::memory_order_acquire);
    if (seen >= at_least) return;
    a.wait(seen, std::memory_order_acquire);
  }
}

void advance(std::atomic<int>& a) {
  a.fetch_add(1, std::memory_order_release);
  a.notify_all();
}

// What one thread publishes, on a cache line of its own.
struct alignas(64) thread_slot {
  std::atomic<int> blocks_done{0};
  // Node updates made (margins included) and the time spent on them since the last meeting.
  double node_steps = 0;
  double busy_seconds = 0;
};

// Everything the threads of one step_column call share. Set up by the calling thread before any
// worker starts stepping; afterwards only the calling thread changes the split, at a meeting.
struct column_run {
  step_consts c{};
  column_kernel kernel = scalar_kernel;
  int iz = 0;
  int tmax = 0;
  int threads = 1;
  int block = 1;  // most steps between two meetings of neighbours; also the least nodes a thread owns
  std::vector<int> first_node;  // thread t owns nodes first_node[t] .. first_node[t+1]-1
  std::vector<double> speed;    // of each thread, smoothed over the meetings
  // The column after every block, in turns: block k reads published[k % 2] and writes the
  // other, so a thread never overwrites nodes that a slower neighbour has still to read.
  std::vector<double> published[2];
  std::vector<double> windows;  // one private window of nodes and faces per thread
  std::size_t window_stride = 0;
  std::size_t window_nodes = 0;
  std::span<double> th, q;
  const progress_fn* progress = nullptr;
  double bottom_sum = 0.0;  // kept by thread 0, whose window always holds face 1
  std::exception_ptr failure;  // thrown by progress; rethrown when the stepping is over

  std::unique_ptr<thread_slot[]> slots;
  std::atomic<int> meetings_done{0};  // meetings closed by the calling thread
  std::atomic<int> started{0};        // 1 once the set-up is complete and workers may read it
};

double margin_per_neighbour(const column_run& run) { return (run.block - 1) / 2.0; }

void report(column_run& run, int j) {
  if (run.failure || !*run.progress) return;
  // A throwing report must not strand the workers: the stepping goes on to its end without
  // further reports and the exception is rethrown after the workers have finished.
  try {
    (*run.progress)(progress_report{j, run.th, run.bottom_sum});
  } catch (...) {
    run.failure = std::current_exception();
  }
}

// At a meeting, with every thread waiting: the split for the next steps.
void share_out(column_run& run) {
  for (int t = 0; t < run.threads; ++t) {
    thread_slot& s = run.slots[t];
    if (s.busy_seconds > 0 && s.node_steps > 0) {
      const double measured = s.node_steps / s.busy_seconds;
      run.speed[t] = run.speed[t] > 0 ? 0.5 * (run.speed[t] + measured) : measured;
    }
    s.node_steps = 0;
    s.busy_seconds = 0;
  }
  balance_split(run.speed, run.iz + 1, run.block, margin_per_neighbour(run), run.first_node);
}

// The steps of thread t. Thread 0 is the calling thread: it reports and shares out the nodes.
void step_nodes(column_run& run, int t) {
  const int iz = run.iz;
  const bool alone = run.threads == 1;
  thread_slot& slot = run.slots[t];
  double* u = run.windows.data() + run.window_stride * t;
  double* qw = u + run.window_nodes;
  if (alone) std::copy(run.th.begin(), run.th.begin() + iz + 1, u);
  // A neighbour near the bottom may recompute face 1 in its margin; only thread 0 counts it.
  double margin_sum = 0.0;
  double& bottom_sum = t == 0 ? run.bottom_sum : margin_sum;

  int meetings = 0;
  for (int j = 0, k = 0; j < run.tmax; ++k) {
    const int lo = run.first_node[t];
    const int hi = run.first_node[t + 1];
    const int steps =
        std::min({run.block, run.tmax - j, progress_interval - j % progress_interval});
    int wlo = 0;
    int whi = iz + 1;
    if (!alone) {
      // Both neighbours have published the column after block k-1 (and so have also read
      // everything of it that they need from the buffer this block is going to write).
      if (t > 0) wait_for(run.slots[t - 1].blocks_done, k);
      if (t + 1 < run.threads) wait_for(run.slots[t + 1].blocks_done, k);
    }
    const wall_clock::time_point begin = wall_clock::now();
    if (!alone) {
      wlo = std::max(lo - steps, 0);
      whi = std::min(hi + steps, iz + 1);
      const double* from = run.published[k % 2].data();
      std::copy(from + wlo, from + whi, u);
    }
    advance_window(run.c, run.kernel, iz, wlo, whi, steps, u, qw, bottom_sum);
    j += steps;

    const bool meeting = j % progress_interval == 0;
    const bool last = j == run.tmax;
    if (!alone && !last) {
      std::copy(u + (lo - wlo), u + (hi - wlo), run.published[(k + 1) % 2].data() + lo);
    }
    if (meeting || last) {
      std::copy(u + (lo - wlo), u + (hi - wlo), run.th.begin() + lo);
      if (last) {
        for (int i = std::max(lo, 1); i < hi; ++i) run.q[i] = qw[i - wlo];
        if (hi == iz + 1) run.q[iz + 1] = qw[iz + 1 - wlo];
      }
    }
    slot.busy_seconds += std::chrono::duration<double>(wall_clock::now() - begin).count();
    // The node updates made: its own nodes in every step, and a margin on each side that shrinks
    // from steps - 1 nodes to none.
    const int sides = (wlo > 0) + (whi < iz + 1);
    slot.node_steps += static_cast<double>(hi - lo) * steps + sides * steps * (steps - 1) / 2.0;
    if (!alone) advance(slot.blocks_done);

    if (meeting) {
      ++meetings;
      if (t == 0) {
        for (int other = 1; other < run.threads; ++other) {
          wait_for(run.slots[other].blocks_done, k + 1);
        }
        report(run, j);
        if (!alone && !last) share_out(run);
        if (!alone) advance(run.meetings_done);
      } else if (!last) {
        wait_for(run.meetings_done, meetings);  // the report is out and the new split is known
      }
    }
  }
}

void set_up(column_run& run) {
  const int n = run.threads;
  const int nodes = run.iz + 1;
  // Blocks shorter than a quarter of a thread's nodes keep the recomputed margins small.
  run.block = n == 1 ? progress_interval
                     : std::clamp(nodes / (4 * n), 1, steps_between_meetings);
  run.first_node.assign(static_cast<std::size_t>(n) + 1, 0);
  run.speed.assign(static_cast<std::size_t>(n), 0.0);
  balance_split(run.speed, nodes, n == 1 ? nodes : run.block, margin_per_neighbour(run),
                run.first_node);
  // A window holds the most nodes a thread may own, its margins and the faces between them,
  // rounded up to whole cache lines so that windows share none.
  const int margin = n == 1 ? 0 : run.block;
  const int most_owned = nodes - (n - 1) * (n == 1 ? 0 : run.block);
  run.window_nodes = static_cast<std::size_t>(most_owned + 2 * margin);
  run.window_stride = (2 * run.window_nodes + 1 + 7) / 8 * 8;
  run.windows.assign(run.window_stride * n, 0.0);
  if (n > 1) {
    for (auto& column : run.published) column.assign(run.th.begin(), run.th.begin() + nodes);
  }
  run.slots = std::make_unique<thread_slot[]>(static_cast<std::size_t>(n));
}

// Starts up to count - 1 workers with every signal blocked in them, so that the record layer's
// handlers run on the calling thread. Returns how many threads the run has, the caller included.
int start_workers(column_run& run, std::vector<std::thread>& workers, int count) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  workers.reserve(static_cast<std::size_t>(count - 1));
  for (int t = 1; t < count; ++t) {
    try {
      workers.emplace_back([&run, t] {
        wait_for(run.started, 1);
        if (t < run.threads) step_nodes(run, t);
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the run goes on with those that started
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return static_cast<int>(workers.size()) + 1;
}

}  // namespace

column_totals step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                          std::span<double> q, const progress_fn& progress,
                          const step_options& options) {
  if (iz < 0) {
    // No node to step; the reports are still due.
    if (!progress) return {};
    for (long long j = progress_interval; j <= tmax; j += progress_interval) {
      progress(progress_report{static_cast<int>(j), th, 0.0});
    }
    return {};
  }
  if (tmax <= 0) return {};

  column_run run;
  run.c = make_step_consts(p);
  run.kernel = choose_column_kernel(run.c, options.kernel);
  run.iz = iz;
  run.tmax = tmax;
  run.th = th;
  run.q = q;
  run.progress = &progress;

  std::vector<std::thread> workers;
  const int wanted = column_threads(options.threads, iz, tmax);
  run.threads = wanted > 1 ? start_workers(run, workers, wanted) : 1;
  try {
    set_up(run);
  } catch (...) {
    run.threads = 0;  // the workers leave at once
    advance(run.started);
    for (auto& w : workers) w.join();
    throw;
  }
  advance(run.started);
  step_nodes(run, 0);
  for (auto& w : workers) w.join();
  if (run.failure) std::rethrow_exception(run.failure);
  return {run.bottom_sum};
}

}  // namespace soilcol
