// SQLite's file calls for tests: a VFS in front of the real one that runs a
// hook before every call that changes a file (write, truncate, sync,
// delete), and can fail a chosen one, as a full disk or a failing disk does.
#pragma once

#include <functional>

namespace trovian::testing {

class SqliteHook {
  public:
    enum class Call { Write, Truncate, Sync, Delete };

    // The default VFS while it lives.
    SqliteHook();
    ~SqliteHook();
    SqliteHook(const SqliteHook&) = delete;
    SqliteHook& operator=(const SqliteHook&) = delete;

    // Runs before each such call, with the file's name.
    std::function<void(Call, const char* name)> before;
    // The nth changing call from now on (1 the next) fails with that SQLite
    // result code (SQLITE_FULL, SQLITE_IOERR_WRITE...); 0 for none.
    void Fail(int nth, int result) {
        failAt_ = calls_ + nth;
        result_ = result;
    }
    int Calls() const { return calls_; }

    // For the VFS: true when this call is to fail, with its result.
    bool Enter(Call call, const char* name, int& result);

  private:
    int calls_ = 0;
    int failAt_ = 0;
    int result_ = 0;
};

}  // namespace trovian::testing
