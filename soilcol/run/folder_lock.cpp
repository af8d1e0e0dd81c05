// One run per folder: the lock on the working folder.
// The lock is flock(2) on the folder itself, opened for reading: nothing is created in the
// folder, and the descriptor, never closed, holds the lock until the process is gone.
#include "run/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "run/run_refusal.hpp"

namespace soilcol {

namespace {

std::string working_folder() {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) == nullptr) return "the working folder";
  return path;
}

}  // namespace

void hold_run_folder() {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may not be read cannot be locked; its files' own opening tells what else fails.
  if (fd < 0) return;
  int rc;
  while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) return;  // fd stays open for the rest of the run
  if (errno == EWOULDBLOCK) {
    refuse_run("soilcol: refused: another soilcol run is using the folder " + working_folder());
  }
  close(fd);  // no locks on this file system (ENOLCK, EINVAL, ...)
}

}  // namespace soilcol
