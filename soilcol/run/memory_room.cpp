// The readings behind the memory bound: sysconf, getrlimit, /proc/self/statm and the cgroup
// files. Each is optional: a system that does not tell leaves the others to decide.
#include "run/memory_room.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace soilcol {

namespace {

// Limits of v1 at or above this are its way of saying "none" (the largest page multiple).
constexpr std::uint64_t no_v1_limit = 1ull << 62;
// Where the default thread stack is not known: the common default of 8 MiB.
constexpr std::uint64_t usual_stack = 8ull << 20;

std::optional<std::uint64_t> limit_of(int resource) {
  rlimit l{};
  if (getrlimit(resource, &l) != 0 || l.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(l.rlim_cur);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::uint64_t> number_in(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(by);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool has_word(std::string_view list, std::string_view word) {
  for (std::string_view w : split(list, ',')) {
    if (w == word) return true;
  }
  return false;
}

// A hierarchy the process is in: the mount point of its root and the process's path below it.
struct hierarchy {
  std::string mount;
  std::string path;
  bool v2 = false;
};

// The mount of the hierarchy (cgroup2, or cgroup v1 with the memory controller) and the root it
// shows there.
std::optional<std::pair<std::string, std::string>> mount_of(const std::string& mounts, bool v2) {
  for (std::string_view line : split(mounts, '\n')) {
    const std::vector<std::string_view> f = split(line, ' ');
    const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    if (v2 ? type != "cgroup2" : (type != "cgroup" || !has_word(dash[3], "memory"))) continue;
    return std::pair{std::string(f[4]), std::string(f[3])};
  }
  return std::nullopt;
}

std::vector<hierarchy> memory_hierarchies(const std::string& cgroups, const std::string& mounts) {
  std::vector<hierarchy> found;
  for (std::string_view line : split(cgroups, '\n')) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const bool v2 = id == "0" && controllers.empty();
    if (!v2 && !has_word(controllers, "memory")) continue;
    const auto mount = mount_of(mounts, v2);
    if (!mount) continue;
    std::string path(line.substr(second + 1));
    // The mount shows the hierarchy from its own root on (a container's cgroup, for one).
    const std::string& root = mount->second;
    if (root != "/" && path.compare(0, root.size(), root) == 0) {
      path.erase(0, root.size());
    } else if (root != "/") {
      path.clear();
    }
    found.push_back({mount->first, path, v2});
  }
  return found;
}

// The least limit from the process's cgroup up to the hierarchy's root.
std::optional<std::uint64_t> least_limit(const hierarchy& h) {
  std::optional<std::uint64_t> least;
  std::string path = h.path;
  for (;;) {
    const std::string folder = h.mount + (path == "/" ? "" : path);
    const auto limit =
        number_in(file_text(folder + (h.v2 ? "/memory.max" : "/memory.limit_in_bytes")));
    if (limit && (h.v2 || *limit < no_v1_limit)) least = std::min(least.value_or(*limit), *limit);
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path == "/" || slash == std::string::npos) return least;
    path.erase(slash == 0 ? 1 : slash);
  }
}

// Room left under a process limit once what it counts already and the later needs are taken.
std::uint64_t left_under(std::uint64_t limit, std::uint64_t used) {
  return limit > used ? limit - used : 0;
}

}  // namespace

std::optional<memory_bound> least_bound(const memory_readings& m) {
  std::optional<memory_bound> least;
  const auto consider = [&](std::uint64_t bytes, std::string_view source) {
    if (!least || bytes < least->bytes) least = memory_bound{bytes, source};
  };
  if (m.physical) consider(*m.physical, physical_memory_words);
  const std::uint64_t besides = m.thread_stacks + later_storage;
  if (m.address_space_limit) {
    consider(left_under(*m.address_space_limit, m.mapped_now + besides), address_space_words);
  }
  if (m.data_limit) consider(left_under(*m.data_limit, m.data_now + besides), data_limit_words);
  if (m.cgroup_limit) consider(*m.cgroup_limit, cgroup_words);
  return least;
}

std::uint64_t thread_stack_bytes() {
#if defined(__GLIBC__)
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    std::size_t size = 0;
    std::size_t guard = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    if (size > 0) return size + guard;
  }
#endif
  // Elsewhere the soft stack limit is the usual default where it is set.
  return limit_of(RLIMIT_STACK).value_or(usual_stack);
}

std::optional<std::uint64_t> cgroup_memory_limit(const std::string& cgroups,
                                                 const std::string& mounts) {
  std::optional<std::uint64_t> least;
  for (const hierarchy& h : memory_hierarchies(cgroups, mounts)) {
    if (const auto limit = least_limit(h)) least = std::min(least.value_or(*limit), *limit);
  }
  return least;
}

memory_readings read_memory(int threads) {
  memory_readings m;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    std::uint64_t bytes = 0;
    m.physical = __builtin_mul_overflow(static_cast<std::uint64_t>(pages),
                                        static_cast<std::uint64_t>(page), &bytes)
                     ? UINT64_MAX
                     : bytes;
  }
#if defined(RLIMIT_AS)
  m.address_space_limit = limit_of(RLIMIT_AS);
#endif
#if defined(RLIMIT_DATA)
  m.data_limit = limit_of(RLIMIT_DATA);
#endif
  // The size and the data of the process, in pages (fields 1 and 6); where the system keeps no
  // such file, the room kept for later storage stands for them.
  const std::string statm_text = file_text("/proc/self/statm");
  const std::vector<std::string_view> statm = split(statm_text, ' ');
  if (statm.size() >= 6 && page > 0) {
    m.mapped_now = number_in(statm[0]).value_or(0) * static_cast<std::uint64_t>(page);
    m.data_now = number_in(statm[5]).value_or(0) * static_cast<std::uint64_t>(page);
  }
  m.thread_stacks = static_cast<std::uint64_t>(std::max(threads, 0)) * thread_stack_bytes();
  m.cgroup_limit =
      cgroup_memory_limit(file_text("/proc/self/cgroup"), file_text("/proc/self/mountinfo"));
  return m;
}

}  // namespace soilcol
