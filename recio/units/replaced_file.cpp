// The replacement binding through one fixed temporary name per file ("<file>.part"): a killed
// run leaves at most one, which the next takes over unless a live run holds it.
#include "units/replaced_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "process/signal_marks.hpp"
#include "recio/failures.hpp"
#include "units/whole_records.hpp"

namespace recio::detail {

namespace {

constexpr int most_links_followed = 40;
// Claims of the temporary name that other runs may each undo, before the run gives up.
constexpr int most_claims = 8;

// The folder part of a path, with its slash; empty for a name in the working folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name leads to: symbolic links are followed, relative ones from the link's folder,
// to a name that is no link (and may not exist yet). The link itself stays a link.
std::string final_target(const std::string& name) {
  std::string path = name;
  char target[PATH_MAX];
  for (int hops = 0; hops < most_links_followed; ++hops) {
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) return path;
    std::string link(target, static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : folder_of(path) + link;
  }
  return path;  // a loop of links: the open reports it
}

void sync_folder_of(const std::string& file) {
  const std::string folder = folder_of(file);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems refuse to sync a folder; the file itself is already in place.
  (void)fsync(fd);
  close(fd);
}

// Syncs the file's data; a sync interrupted by a signal that ends the run ends it here.
bool sync_file(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
    end_if_signalled();
  }
  return true;
}

// Runs reaching one file share the name: each holds an flock from creation to rename, and a
// locked one is another live run's, left alone. Answers the locked descriptor or -1 (errno).
int claim_temporary(const std::string& temp) {
  for (int tries = 0; tries < most_claims; ++tries) {
    // Whatever holds the name (left by a killed run) goes first: the new file is created afresh,
    // never written through whatever was there.
    const int old = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old >= 0 && flock(old, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      close(old);
      errno = EBUSY;
      return -1;
    }
    const int removed = unlink(temp.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    if (old >= 0) close(old);
    if (removed != 0) {
      errno = removed;
      return -1;
    }
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;  // another run's, made meanwhile
    if (fd < 0) return -1;
    // Another run may have taken the new file for a left one and removed it before the lock.
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat mine {}, named {};
    if (!taken && fstat(fd, &mine) == 0 && stat(temp.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
  errno = EBUSY;
  return -1;
}

void forget(unit& u) {
  u.replacing = false;
  // The signal's end reads the mark before the names; the names stay until a new binding.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

bool connect_replacement(unit& u) {
  std::string target = final_target(u.name);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0)) return false;

  std::string temp = target + ".part";
  const int fd = claim_temporary(temp);
  if (fd < 0) fail_run(errno, "open");
  if (exists) (void)fchmod(fd, old.st_mode & 07777);
  std::FILE* stream = fdopen(fd, "w+");
  if (stream == nullptr) {
    const int err = errno;
    close(fd);
    unlink(temp.c_str());
    fail_run(err, "open");
  }
  u.stream = stream;
  u.can_read = u.can_write = true;
  u.last_write = true;
  u.replace_target = std::move(target);
  u.temp_path = std::move(temp);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  u.replacing = true;
  return true;
}

close_failure complete_replacement(unit& u) {
  close_failure failure;
  errno = 0;
  if (!flush_whole(u)) {
    failure = {errno, "close"};
  } else if (!sync_file(fileno(u.stream))) {
    failure = {errno != 0 ? errno : EIO, "close"};
  }
  // Renamed while the stream, and with it the lock, is still held.
  if (!failure && std::rename(u.temp_path.c_str(), u.replace_target.c_str()) != 0) {
    failure = {errno, "close"};
  }
  if (failure) unlink(u.temp_path.c_str());
  errno = 0;
  if (std::fclose(u.stream) != 0 && !failure) failure = {errno != 0 ? errno : EIO, "close"};
  u.stream = nullptr;
  if (!failure) sync_folder_of(u.replace_target);
  forget(u);
  return failure;
}

void drop_replacement(unit& u) {
  unlink(u.temp_path.c_str());
  std::fclose(u.stream);
  u.stream = nullptr;
  forget(u);
}

void drop_replacement_at_signal(const unit& u) noexcept {
  if (u.replacing) unlink(u.temp_path.c_str());
}

}  // namespace recio::detail
