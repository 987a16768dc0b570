#pragma once
// A private tmpfs mounted on a temporary folder: a second file system, or a read-only one, that a
// test sets up for itself. Mounting needs privileges; without them `mounted()` is false and the
// test skips.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace sorvel::testing {

class ScratchMount {
 public:
  // On a new temporary folder, or on `mount_point`, which is created and must not exist yet.
  explicit ScratchMount(std::filesystem::path mount_point = {}) : path_(std::move(mount_point)) {
    if (path_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-mount-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
      path_ = pattern;
    } else {
      std::filesystem::create_directory(path_);
    }
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0755") == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }

  // Turns the mounted file system read-only; every write below it fails from then on.
  bool make_read_only() {
    return mounted_ && ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace sorvel::testing
