#include "data/sqlite_handle.h"

#include <sqlite3.h>

#include <utility>

namespace trovian {

namespace {

class SqliteErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message(int result) const override { return sqlite3_errstr(result); }
    std::error_condition default_error_condition(int result) const noexcept override {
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

const std::error_category& SqliteCategory() {
    static const SqliteErrorCategory category;
    return category;
}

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

std::error_code SqliteDatabase::Open(const std::string& path, bool create) {
    Close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_close(db);
        return SqliteError(result);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMilliseconds);
    return {};
}

void SqliteDatabase::Close() {
    // Every statement is finalized by its owner before the connection goes.
    if (db_ != nullptr) sqlite3_close(std::exchange(db_, nullptr));
}

std::error_code SqliteDatabase::Execute(const char* sql) {
    return SqliteError(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

std::int64_t SqliteDatabase::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t SqliteDatabase::Changes() const {
    return sqlite3_changes64(db_);
}

std::string SqliteDatabase::LastMessage() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : "no database";
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

std::error_code SqliteStatement::Prepare(const SqliteDatabase& db, const char* sql) {
    sqlite3_finalize(std::exchange(statement_, nullptr));
    return SqliteError(sqlite3_prepare_v2(db.Get(), sql, -1, &statement_, nullptr));
}

std::error_code SqliteStatement::Bind(int index, std::string_view text) {
    return SqliteError(sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::error_code SqliteStatement::Bind(int index, std::int64_t number) {
    return SqliteError(sqlite3_bind_int64(statement_, index, number));
}

std::error_code SqliteStatement::BindBlob(int index, const void* data, std::size_t size) {
    return SqliteError(sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT));
}

std::error_code SqliteStatement::BindNull(int index) {
    return SqliteError(sqlite3_bind_null(statement_, index));
}

std::error_code SqliteStatement::Bind(int index, const std::optional<std::int64_t>& number) {
    return number ? Bind(index, *number) : BindNull(index);
}

std::error_code SqliteStatement::Step(bool& row) {
    int result = sqlite3_step(statement_);
    row = result == SQLITE_ROW;
    return SqliteError(result);
}

std::error_code SqliteStatement::Run() {
    bool row = false;
    std::error_code error = Step(row);
    sqlite3_reset(statement_);
    return error;
}

std::error_code SqliteStatement::Reset() {
    sqlite3_clear_bindings(statement_);
    return SqliteError(sqlite3_reset(statement_));
}

std::string SqliteStatement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> SqliteStatement::OptionalInteger(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return Integer(column);
}

std::vector<std::uint8_t> SqliteStatement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    if (data == nullptr) return {};
    return {data, data + size};
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) db_.Execute("ROLLBACK");
}

std::error_code SqliteTransaction::Begin() {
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
