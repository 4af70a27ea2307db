/*
 * Puts a layer between SQLite and its default VFS that can report a chosen write, truncate, sync
 * or delete as failed. While a SqliteHook lives, the layer is the default VFS. Those four calls
 * pass through Enter, which counts them and decides, while the others go straight to the real VFS.
 * The tables and the active hook are globals, so only one hook should live at a time.
 */
#include "support/sqlite_hook.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace trovian::testing {

namespace {

// The hook whose Enter is asked, or null between hooks, when calls simply pass through.
SqliteHook* ActiveHook = nullptr;
sqlite3_vfs* RealVfs = nullptr;
sqlite3_vfs HookVfs{};
sqlite3_io_methods HookMethods{};

// A file of the hook: the real file's object follows this header.
struct HookFile {
    // Has to stay the first member: SQLite hands back a sqlite3_file pointer, which AsHook casts
    // to the whole header.
    sqlite3_file base;
    // Owned by this header. HookClose frees it, or HookOpen itself when the open leaves no
    // methods.
    std::string* name;
    // The address just past this header, for which the larger szOsFile reserves room.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

HookFile* AsHook(sqlite3_file* file) {
    return reinterpret_cast<HookFile*>(file);
}

// Without an active hook nothing fails, and result keeps the caller's SQLITE_OK.
bool Failing(SqliteHook::Call call, const char* name, int& result) {
    return ActiveHook != nullptr && ActiveHook->Enter(call, name, result);
}

// Closes the real file before freeing the name. The memory of the file object belongs to SQLite
// and is not freed here.
int HookClose(sqlite3_file* file) {
    HookFile* hook = AsHook(file);
    int result = hook->real()->pMethods ? hook->real()->pMethods->xClose(hook->real()) : SQLITE_OK;
    delete hook->name;
    return result;
}
int HookRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return AsHook(file)->real()->pMethods->xRead(AsHook(file)->real(), data, amount, offset);
}
// An injected failure returns before the real file is touched, so none of the data reaches it.
int HookWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    int result = SQLITE_OK;
    if (Failing(SqliteHook::Call::Write, AsHook(file)->name->c_str(), result)) return result;
    return AsHook(file)->real()->pMethods->xWrite(AsHook(file)->real(), data, amount, offset);
}
int HookTruncate(sqlite3_file* file, sqlite3_int64 size) {
    int result = SQLITE_OK;
    if (Failing(SqliteHook::Call::Truncate, AsHook(file)->name->c_str(), result)) return result;
    return AsHook(file)->real()->pMethods->xTruncate(AsHook(file)->real(), size);
}
// A failed sync skips the real one, but earlier writes have already gone to the real file.
int HookSync(sqlite3_file* file, int flags) {
    int result = SQLITE_OK;
    if (Failing(SqliteHook::Call::Sync, AsHook(file)->name->c_str(), result)) return result;
    return AsHook(file)->real()->pMethods->xSync(AsHook(file)->real(), flags);
}
int HookFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return AsHook(file)->real()->pMethods->xFileSize(AsHook(file)->real(), size);
}
int HookLock(sqlite3_file* file, int level) {
    return AsHook(file)->real()->pMethods->xLock(AsHook(file)->real(), level);
}
int HookUnlock(sqlite3_file* file, int level) {
    return AsHook(file)->real()->pMethods->xUnlock(AsHook(file)->real(), level);
}
int HookCheckReservedLock(sqlite3_file* file, int* out) {
    return AsHook(file)->real()->pMethods->xCheckReservedLock(AsHook(file)->real(), out);
}
int HookFileControl(sqlite3_file* file, int op, void* arg) {
    return AsHook(file)->real()->pMethods->xFileControl(AsHook(file)->real(), op, arg);
}
int HookSectorSize(sqlite3_file* file) {
    return AsHook(file)->real()->pMethods->xSectorSize(AsHook(file)->real());
}
int HookDeviceCharacteristics(sqlite3_file* file) {
    return AsHook(file)->real()->pMethods->xDeviceCharacteristics(AsHook(file)->real());
}

// SQLite passes a null name for temporary files, which is kept as an empty string. The real VFS
// still gets the null, from which it knows to pick a name of its own.
int HookOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    HookFile* hook = AsHook(file);
    hook->name = new std::string(name ? name : "");
    int result = RealVfs->xOpen(RealVfs, name, hook->real(), flags, outFlags);
    // Only the first version's calls: no shared memory, so no WAL.
    hook->base.pMethods = hook->real()->pMethods ? &HookMethods : nullptr;
    // SQLite calls xClose only if pMethods is set, even after a failed open. With it null no close
    // will follow, so the name has to be freed here.
    if (hook->base.pMethods == nullptr) {
        delete hook->name;
        hook->name = nullptr;
    }
    return result;
}
// When this fails the file stays in place, as the real delete is not called.
int HookDelete(sqlite3_vfs*, const char* name, int syncDir) {
    int result = SQLITE_OK;
    if (Failing(SqliteHook::Call::Delete, name, result)) return result;
    return RealVfs->xDelete(RealVfs, name, syncDir);
}
int HookAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return RealVfs->xAccess(RealVfs, name, flags, out);
}
int HookFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return RealVfs->xFullPathname(RealVfs, name, size, out);
}
int HookRandomness(sqlite3_vfs*, int size, char* out) {
    return RealVfs->xRandomness(RealVfs, size, out);
}
int HookSleep(sqlite3_vfs*, int microseconds) {
    return RealVfs->xSleep(RealVfs, microseconds);
}
int HookCurrentTime(sqlite3_vfs*, double* out) {
    return RealVfs->xCurrentTime(RealVfs, out);
}
// The real VFS may leave this member null, in which case 0 is returned.
int HookGetLastError(sqlite3_vfs*, int size, char* out) {
    return RealVfs->xGetLastError ? RealVfs->xGetLastError(RealVfs, size, out) : 0;
}
int HookCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return RealVfs->xCurrentTimeInt64(RealVfs, out);
}

}  // namespace

SqliteHook::SqliteHook() {
    // Registers the built-in VFSes, so that the lookup below finds a default one.
    sqlite3_initialize();
    // Done for the first hook only. The tables stay filled for later hooks, and the real VFS is
    // looked up before HookVfs is registered, since otherwise the lookup could find the hook and
    // its calls would go round in circles.
    if (RealVfs == nullptr) {
        RealVfs = sqlite3_vfs_find(nullptr);
        // Version 2 is what makes SQLite use xCurrentTimeInt64.
        HookVfs.iVersion = 2;
        // SQLite allocates this many bytes per open file. With a header of 16 bytes and a real
        // file object of 120, it is 136.
        HookVfs.szOsFile = static_cast<int>(sizeof(HookFile)) + RealVfs->szOsFile;
        HookVfs.mxPathname = RealVfs->mxPathname;
        HookVfs.zName = "trovian-test-hook";
        HookVfs.xOpen = HookOpen;
        HookVfs.xDelete = HookDelete;
        HookVfs.xAccess = HookAccess;
        HookVfs.xFullPathname = HookFullPathname;
        HookVfs.xRandomness = HookRandomness;
        HookVfs.xSleep = HookSleep;
        HookVfs.xCurrentTime = HookCurrentTime;
        HookVfs.xGetLastError = HookGetLastError;
        HookVfs.xCurrentTimeInt64 = HookCurrentTimeInt64;
        HookMethods.iVersion = 1;
        HookMethods.xClose = HookClose;
        HookMethods.xRead = HookRead;
        HookMethods.xWrite = HookWrite;
        HookMethods.xTruncate = HookTruncate;
        HookMethods.xSync = HookSync;
        HookMethods.xFileSize = HookFileSize;
        HookMethods.xLock = HookLock;
        HookMethods.xUnlock = HookUnlock;
        HookMethods.xCheckReservedLock = HookCheckReservedLock;
        HookMethods.xFileControl = HookFileControl;
        HookMethods.xSectorSize = HookSectorSize;
        HookMethods.xDeviceCharacteristics = HookDeviceCharacteristics;
    }
    // The 1 makes this the default VFS, so that databases opened without naming a VFS go through
    // the hook.
    sqlite3_vfs_register(&HookVfs, 1);
    ActiveHook = this;
}

// Makes the real VFS the default again before the hook's own is withdrawn. The tables are static,
// so they remain in memory afterwards.
SqliteHook::~SqliteHook() {
    ActiveHook = nullptr;
    sqlite3_vfs_register(RealVfs, 1);
    sqlite3_vfs_unregister(&HookVfs);
}

// Counts the call, then runs before, then decides, so before also sees the call that is about to
// fail. The test is for equality: with failAt_ at 3 and the count starting from 0, the third call
// fails and the fourth goes through.
bool SqliteHook::Enter(Call call, const char* name, int& result) {
    ++calls_;
    if (before) before(call, name);
    if (calls_ == failAt_) {
        result = result_;
        return true;
    }
    return false;
}

}  // namespace trovian::testing
