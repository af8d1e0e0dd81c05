// How much memory a run may take: the least of physical memory, the address-space and data
// limits of the process (less what it maps already and its threads' stacks) and the memory limit
// of its cgroup, so that a column too long for any of them is refused before a file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace soilcol {

// One bound, in bytes, with the words that name it after "more than the N bytes ".
struct memory_bound {
  std::uint64_t bytes = 0;
  std::string_view source;
};

// What the system tells of the process's memory; nothing where it does not tell.
struct memory_readings {
  std::optional<std::uint64_t> physical = std::nullopt;
  std::optional<std::uint64_t> address_space_limit = std::nullopt;  // RLIMIT_AS
  std::optional<std::uint64_t> data_limit = std::nullopt;           // RLIMIT_DATA
  std::uint64_t mapped_now = 0;                      // what RLIMIT_AS counts already
  std::uint64_t data_now = 0;                        // what RLIMIT_DATA counts already
  std::uint64_t thread_stacks = 0;                   // the stacks the stepping's threads take
  std::optional<std::uint64_t> cgroup_limit = std::nullopt;         // the least limit of the cgroup's chain
};

inline constexpr std::string_view physical_memory_words = "of physical memory";
inline constexpr std::string_view address_space_words =
    "that the address-space limit (ulimit -v) leaves";
inline constexpr std::string_view data_limit_words = "that the data limit (ulimit -d) leaves";
inline constexpr std::string_view cgroup_words = "of the cgroup's memory limit";

// Storage a run takes after its columns (stream and record buffers, the threads' own, the C
// library's): kept free under the two process limits.
inline constexpr std::uint64_t later_storage = 16ull << 20;

// The least of the bounds the readings give; nothing when none is known.
std::optional<memory_bound> least_bound(const memory_readings& m);

// The readings of this process, with the stacks of the given number of threads.
memory_readings read_memory(int threads);

// The stack a thread started with the default attributes takes, guard included.
std::uint64_t thread_stack_bytes();

// The least memory limit on the cgroup chain that /proc/self/cgroup (its text given) places
// the process in, found through the mount table (the text of /proc/self/mountinfo): memory.max
// of cgroup v2, memory.limit_in_bytes of v1, from the process's cgroup up to the hierarchy's
// root. Nothing where no limit is set.
std::optional<std::uint64_t> cgroup_memory_limit(const std::string& cgroups,
                                                 const std::string& mounts);

}  // namespace soilcol
