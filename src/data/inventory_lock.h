// One program per inventory file, however it is reached: the lock is on the
// file itself (its inode), so every name of one file shares it and two
// different files never block each other.
#pragma once

#include <sys/types.h>

#include <system_error>

#include "platform/unique_fd.h"

namespace trovian {

class InventoryLock {
  public:
    // Locks the file open at fd, with that device and inode, never waiting:
    // resource_unavailable_try_again while another program holds it. A lock
    // already held on that same file is kept; one held on another file is let
    // go once the new one is taken.
    std::error_code Take(int fd, dev_t device, ino_t inode);
    void Release();
    bool IsHeld() const { return fd_.IsOpen(); }
    // Whether the lock is on the file with this device and inode.
    bool IsOn(dev_t device, ino_t inode) const;

  private:
    UniqueFd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace trovian
