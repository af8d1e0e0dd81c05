// Files and folders that refuse writes while a test needs them to, even to root.
#pragma once

#include <filesystem>

namespace test_support {

namespace fs = std::filesystem;

// Makes a file or folder refuse writes and new entries while it lives: by its mode for a user,
// by the immutable attribute for root, whom the mode does not stop.
class read_only {
 public:
  explicit read_only(const fs::path& path);
  ~read_only();
  read_only(const read_only&) = delete;
  read_only& operator=(const read_only&) = delete;
  // False where neither way is allowed here (no privilege for the attribute, or a file system
  // without it).
  bool in_force() const { return in_force_; }
  // The system error number of a refused write: EPERM for the attribute, EACCES for the mode.
  int refusal() const;

 private:
  fs::path path_;
  bool by_attribute_ = false;
  bool in_force_ = false;
};

}  // namespace test_support
