#include "data/inventory_lock.h"

#include "data/file_system.h"

namespace trovian {

std::error_code InventoryLock::Take(int fd, dev_t device, ino_t inode) {
    if (IsOn(device, inode)) return {};
    // A descriptor of its own keeps the lock when the caller closes fd.
    UniqueFd lock(Files().Duplicate(fd), CloseFile);
    if (!lock) return LastFileError();
    if (Files().Lock(lock.Get()) != 0) return LastFileError();
    fd_ = std::move(lock);
    device_ = device;
    inode_ = inode;
    return {};
}

void InventoryLock::Release() {
    fd_.Reset();
}

bool InventoryLock::IsOn(dev_t device, ino_t inode) const {
    return IsHeld() && device_ == device && inode_ == inode;
}

}  // namespace trovian
