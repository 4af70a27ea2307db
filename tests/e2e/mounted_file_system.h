// A real file system of another kind, mounted for one test in its temporary
// directory: exFAT through FUSE (exfat-fuse) on a loop device over an image
// file. It has no hard links, cannot trade two names, ignores the case of
// names and keeps no permissions. Where it cannot be mounted (no root, no
// FUSE, no loop devices, the tools missing), Mounted() is false and WhyNot()
// says why, for the test to skip. Unmounted and detached when it goes, also
// after a failure.
#pragma once

#include <filesystem>
#include <string>

namespace trovian::testing {

class MountedExfat {
  public:
    // Mounts at under/"exfat", the image beside it.
    explicit MountedExfat(const std::filesystem::path& under);
    ~MountedExfat();
    MountedExfat(const MountedExfat&) = delete;
    MountedExfat& operator=(const MountedExfat&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return whyNot_; }
    const std::filesystem::path& Path() const { return mountPoint_; }

  private:
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string loopDevice_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace trovian::testing
