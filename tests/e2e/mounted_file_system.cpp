/*
 * Builds an exFAT file system in steps: check root, FUSE and the tools, make an image file, attach
 * it to a loop device, mount that. The first step to fail records its reason and returns, leaving
 * the object unmounted but valid. The destructor undoes what was reached, in reverse order, and
 * leaves the image and the mount directory to the owner of the parent directory.
 */
#include "e2e/mounted_file_system.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/tmux_session.h"

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;

// Small: the tests' inventories take a few hundred kilobytes.
constexpr const char* kImageSize = "16M";
// Another test may take the free loop device first.
constexpr int kAttachAttempts = 5;

// The name goes into the shell command unquoted, so it must be a plain program name.
bool HasProgram(const std::string& name) {
    return RunCommand({"sh", "-c", "command -v " + name}).status == 0;
}

}  // namespace

MountedExfat::MountedExfat(const fs::path& under)
    : image_(under / "exfat.img"), mountPoint_(under / "exfat") {
    if (geteuid() != 0) {
        whyNot_ = "mounting a file system needs root";
        return;
    }
    if (!fs::exists("/dev/fuse")) {
        whyNot_ = "no /dev/fuse on this machine";
        return;
    }
    for (const char* program : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
        if (!HasProgram(program)) {
            whyNot_ = std::string(program) + " is not installed (exfatprogs, exfat-fuse, mount)";
            return;
        }
    }
    // The file needs its full size before formatting, as mkfs.exfat fits the file system to it.
    if (RunCommand({"truncate", "-s", kImageSize, image_.string()}).status != 0 ||
        RunCommand({"mkfs.exfat", image_.string()}).status != 0) {
        whyNot_ = "cannot make an exFAT image";
        return;
    }
    for (int attempt = 0; attempt < kAttachAttempts && loopDevice_.empty(); ++attempt) {
        CommandResult attached = RunCommand({"losetup", "--find", "--show", image_.string()});
        if (attached.status == 0) {
            // losetup prints the device's path and a newline; a path with the newline left on
            // would name no device.
            loopDevice_ = attached.output.substr(0, attached.output.find('\n'));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (loopDevice_.empty()) {
        whyNot_ = "no loop device can be attached";
        return;
    }
    fs::create_directory(mountPoint_);
    CommandResult mount = RunCommand({"mount.exfat-fuse", loopDevice_, mountPoint_.string()});
    if (mount.status != 0) {
        // The loop device stays recorded here, so the destructor still detaches it.
        whyNot_ = "mount.exfat-fuse failed: " + mount.output;
        return;
    }
    mounted_ = true;
}

MountedExfat::~MountedExfat() {
    if (mounted_ && RunCommand({"umount", mountPoint_.string()}).status != 0) {
        // A file still open in it: detached now, gone when it closes.
        RunCommand({"umount", "-l", mountPoint_.string()});
    }
    // Comes after unmounting, since a mounted file system keeps its device in use.
    if (!loopDevice_.empty()) RunCommand({"losetup", "--detach", loopDevice_});
}

}  // namespace trovian::testing
