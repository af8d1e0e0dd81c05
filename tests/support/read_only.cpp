// Read-only files by their mode for a user, by the immutable attribute for root.
#include "read_only.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace test_support {

namespace {

// Takes write access away in the constructor and gives it back in the destructor, by a way chosen
// from the effective user id. For root, the inode flags are read, one bit is changed and the whole
// word is written back, so the other flags survive. by_attribute_ remembers the way taken and so
// steers both the undo and the error number reported.
bool change_immutable(const fs::path& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

}  // namespace

read_only::read_only(const fs::path& path) : path_(path) {
  if (geteuid() == 0) {
    // Stays false when the flag could not be set, so the destructor then leaves the file alone.
    by_attribute_ = change_immutable(path_, true);
    in_force_ = by_attribute_;
  } else {
    std::error_code failed;
    fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, failed);
    in_force_ = !failed;
  }
}

int read_only::refusal() const { return by_attribute_ ? EPERM : EACCES; }

read_only::~read_only() {
  if (by_attribute_) {
    change_immutable(path_, false);
  } else if (in_force_) {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add, ignored);
  }
}

}  // namespace test_support
