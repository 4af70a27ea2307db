/*
 * Looks up SQLite's functions by name once and wraps a connection, a statement and a transaction
 * around them, turning result codes into std::error_code. A database is opened before a statement
 * is prepared on it; then values are bound, rows stepped and columns read. SqliteTransaction works
 * through SqliteDatabase::Execute and, once begun, rolls back unless its commit succeeded. The
 * wrappers share the one function table behind Sqlite().
 */
#include "data/sqlite_handle.h"

#include <sqlite3.h>

#include <utility>

#include "data/shared_library.h"

namespace trovian {

namespace {

// SQLite's functions, found when the first database opens: an inventory
// without Trovian.Db never loads the library.
struct SqliteLibrary {
    // Must stay the first member: members are initialised in order of declaration, and the lookups
    // below call Find on it.
    SharedLibrary library{"libsqlite3.so.0"};
    decltype(&sqlite3_open_v2) open_v2 = library.Find("sqlite3_open_v2");
    decltype(&sqlite3_close) close = library.Find("sqlite3_close");
    decltype(&sqlite3_extended_result_codes) extended_result_codes =
        library.Find("sqlite3_extended_result_codes");
    decltype(&sqlite3_busy_timeout) busy_timeout = library.Find("sqlite3_busy_timeout");
    decltype(&sqlite3_exec) exec = library.Find("sqlite3_exec");
    decltype(&sqlite3_errmsg) errmsg = library.Find("sqlite3_errmsg");
    decltype(&sqlite3_errstr) errstr = library.Find("sqlite3_errstr");
    decltype(&sqlite3_last_insert_rowid) last_insert_rowid =
        library.Find("sqlite3_last_insert_rowid");
    decltype(&sqlite3_changes64) changes64 = library.Find("sqlite3_changes64");
    decltype(&sqlite3_prepare_v2) prepare_v2 = library.Find("sqlite3_prepare_v2");
    decltype(&sqlite3_finalize) finalize = library.Find("sqlite3_finalize");
    decltype(&sqlite3_bind_text64) bind_text64 = library.Find("sqlite3_bind_text64");
    decltype(&sqlite3_bind_int64) bind_int64 = library.Find("sqlite3_bind_int64");
    decltype(&sqlite3_bind_blob64) bind_blob64 = library.Find("sqlite3_bind_blob64");
    decltype(&sqlite3_bind_null) bind_null = library.Find("sqlite3_bind_null");
    decltype(&sqlite3_step) step = library.Find("sqlite3_step");
    decltype(&sqlite3_reset) reset = library.Find("sqlite3_reset");
    decltype(&sqlite3_clear_bindings) clear_bindings = library.Find("sqlite3_clear_bindings");
    decltype(&sqlite3_column_type) column_type = library.Find("sqlite3_column_type");
    decltype(&sqlite3_column_text) column_text = library.Find("sqlite3_column_text");
    decltype(&sqlite3_column_bytes) column_bytes = library.Find("sqlite3_column_bytes");
    decltype(&sqlite3_column_int64) column_int64 = library.Find("sqlite3_column_int64");
    decltype(&sqlite3_column_blob) column_blob = library.Find("sqlite3_column_blob");
};

// The table is built by the first call and kept, so the library is opened once even if threads
// arrive together.
const SqliteLibrary& Sqlite() {
    static const SqliteLibrary functions;
    return functions;
}

class SqliteErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message(int result) const override {
        // A message can be wanted without the library: Execute on a closed database gives
        // SQLITE_MISUSE, and errstr is null if nothing was loaded.
        if (Sqlite().errstr == nullptr) return "SQLite error " + std::to_string(result);
        return Sqlite().errstr(result);
    }
    std::error_condition default_error_condition(int result) const noexcept override {
        // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266
        // & 0xff is 10, SQLITE_IOERR. Callers can therefore compare with std::errc whatever the
        // detail.
        switch (result & 0xff) {
            case SQLITE_FULL:
                return std::errc::no_space_on_device;
            case SQLITE_READONLY:
                return std::errc::read_only_file_system;
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return std::errc::resource_unavailable_try_again;
            case SQLITE_PERM:
            case SQLITE_AUTH:
                return std::errc::permission_denied;
            case SQLITE_IOERR:
                return std::errc::io_error;
            default:
                return {result, *this};
        }
    }
};

// How long a connection waits for another one's short transaction.
constexpr int kBusyWaitMilliseconds = 2000;

}  // namespace

// Error categories are compared by address, so all codes must share this one object.
const std::error_category& SqliteCategory() {
    static const SqliteErrorCategory category;
    return category;
}

// ROW and DONE are the normal outcomes of a step, so they count as success along with OK.
std::error_code SqliteError(int result) {
    if (result == SQLITE_OK || result == SQLITE_DONE || result == SQLITE_ROW) return {};
    return {result, SqliteCategory()};
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() {
    Close();
}

// A connection already held is closed first, even if the new open then fails. The library is
// checked before any of its pointers is called, and SQLITE_OPEN_NOFOLLOW refuses a path that is a
// symbolic link.
std::error_code SqliteDatabase::Open(const std::string& path, bool create) {
    Close();
    if (std::error_code error = Sqlite().library.Error()) return error;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int result = Sqlite().open_v2(path.c_str(), &db, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails, and it must still be closed;
        // closing null does nothing.
        Sqlite().close(db);
        return SqliteError(result);
    }
    db_ = db;
    Sqlite().extended_result_codes(db_, 1);
    Sqlite().busy_timeout(db_, kBusyWaitMilliseconds);
    return {};
}

// Clearing db_ in the same step makes a second Close harmless. sqlite3_close refuses while
// statements remain, so a SqliteStatement must go before its database.
void SqliteDatabase::Close() {
    // Every statement is finalized by its owner before the connection goes.
    if (db_ != nullptr) Sqlite().close(std::exchange(db_, nullptr));
}

std::error_code SqliteDatabase::Execute(const char* sql) {
    // Without a connection the library may not be loaded; SQLite would say the same.
    if (db_ == nullptr) return SqliteError(SQLITE_MISUSE);
    return SqliteError(Sqlite().exec(db_, sql, nullptr, nullptr, nullptr));
}

// Needs an open connection, as Changes does; db_ is passed on without a check.
std::int64_t SqliteDatabase::LastInsertId() const {
    return Sqlite().last_insert_rowid(db_);
}

std::int64_t SqliteDatabase::Changes() const {
    return Sqlite().changes64(db_);
}

// The text is copied into the result because a later SQLite call may overwrite the connection's
// own buffer.
std::string SqliteDatabase::LastMessage() const {
    return db_ != nullptr ? Sqlite().errmsg(db_) : "no database";
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        Finalize();
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    Finalize();
}

void SqliteStatement::Finalize() {
    if (statement_ != nullptr) Sqlite().finalize(std::exchange(statement_, nullptr));
}

// The old statement goes first, so one object can be prepared again. The open check also ensures
// that the library is loaded. With -1, SQLite reads sql up to its terminating zero and compiles
// only the first statement in it.
std::error_code SqliteStatement::Prepare(const SqliteDatabase& db, const char* sql) {
    Finalize();
    if (!db.IsOpen()) return SqliteError(SQLITE_MISUSE);
    return SqliteError(Sqlite().prepare_v2(db.Get(), sql, -1, &statement_, nullptr));
}

// SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go as soon as this
// returns. The length is passed because a string_view need not end in a zero.
std::error_code SqliteStatement::Bind(int index, std::string_view text) {
    return SqliteError(Sqlite().bind_text64(statement_, index, text.data(), text.size(),
                                            SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::error_code SqliteStatement::Bind(int index, std::int64_t number) {
    return SqliteError(Sqlite().bind_int64(statement_, index, number));
}

// The bytes are copied as for text; a null data pointer binds NULL, whatever the size.
std::error_code SqliteStatement::BindBlob(int index, const void* data, std::size_t size) {
    return SqliteError(Sqlite().bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT));
}

std::error_code SqliteStatement::BindNull(int index) {
    return SqliteError(Sqlite().bind_null(statement_, index));
}

std::error_code SqliteStatement::Bind(int index, const std::optional<std::int64_t>& number) {
    return number ? Bind(index, *number) : BindNull(index);
}

std::error_code SqliteStatement::Step(bool& row) {
    int result = Sqlite().step(statement_);
    // False both when done and on failure, so the caller must look at the error before taking
    // false as the end.
    row = result == SQLITE_ROW;
    return SqliteError(result);
}

std::error_code SqliteStatement::Run() {
    bool row = false;
    std::error_code error = Step(row);
    // Makes the statement ready to run again with its bindings kept. The result returned is the
    // step's, taken before this call.
    Sqlite().reset(statement_);
    return error;
}

// Clears the parameters to NULL as well, unlike Run. sqlite3_reset repeats the error of a failed
// last step, so an error here may be an old one.
std::error_code SqliteStatement::Reset() {
    Sqlite().clear_bindings(statement_);
    return SqliteError(Sqlite().reset(statement_));
}

std::string SqliteStatement::Text(int column) const {
    // The text is fetched before its size, since fetching may convert the value and change its
    // byte count. NULL becomes an empty string.
    const unsigned char* text = Sqlite().column_text(statement_, column);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(Sqlite().column_bytes(statement_, column))};
}

std::int64_t SqliteStatement::Integer(int column) const {
    return Sqlite().column_int64(statement_, column);
}

std::optional<std::int64_t> SqliteStatement::OptionalInteger(int column) const {
    // Asked before reading, because column_int64 gives 0 for NULL and would hide the difference.
    if (Sqlite().column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return Integer(column);
}

std::vector<std::uint8_t> SqliteStatement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(Sqlite().column_blob(statement_, column));
    auto size = static_cast<std::size_t>(Sqlite().column_bytes(statement_, column));
    // SQLite gives a null pointer for an empty blob as well as for NULL; both become an empty
    // vector.
    if (data == nullptr) return {};
    return {data, data + size};
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) db_.Execute("ROLLBACK");
}

std::error_code SqliteTransaction::Begin() {
    // IMMEDIATE takes the write lock now, so a busy database fails here and not halfway through
    // the changes. If Begin fails, open_ stays false and the destructor leaves alone a transaction
    // begun elsewhere on the connection.
    std::error_code error = db_.Execute("BEGIN IMMEDIATE");
    open_ = !error;
    return error;
}

std::error_code SqliteTransaction::Commit() {
    std::error_code error = db_.Execute("COMMIT");
    // A failed commit leaves the transaction open; the destructor rolls it back.
    if (!error) open_ = false;
    return error;
}

}  // namespace trovian
