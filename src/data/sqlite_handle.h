// SQLite's C API under two owners: a database connection and a prepared
// statement, each closed exactly once. Values go in only as bound
// parameters, never as SQL text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace trovian {

// An SQLite result code (extended) as an error code.
const std::error_category& SqliteCategory();
std::error_code SqliteError(int result);

class SqliteDatabase {
  public:
    SqliteDatabase() = default;
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Opens path for reading and writing; create makes a missing file.
    std::error_code Open(const std::string& path, bool create);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Get() const { return db_; }

    // Runs SQL of our own, with no values from outside in it.
    std::error_code Execute(const char* sql);
    // The row id of the last insert, and the rows the last statement changed.
    std::int64_t LastInsertId() const;
    std::int64_t Changes() const;
    // The connection's last error message, for a report.
    std::string LastMessage() const;

  private:
    sqlite3* db_ = nullptr;
};

class SqliteStatement {
  public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    std::error_code Prepare(const SqliteDatabase& db, const char* sql);

    // Parameters count from 1, as in SQLite.
    std::error_code Bind(int index, std::string_view text);
    std::error_code Bind(int index, std::int64_t number);
    std::error_code BindBlob(int index, const void* data, std::size_t size);
    std::error_code BindNull(int index);
    std::error_code Bind(int index, const std::optional<std::int64_t>& number);

    // A row to read (true), or done (false); error on failure.
    std::error_code Step(bool& row);
    // Steps a statement that yields no rows.
    std::error_code Run();
    std::error_code Reset();

    // Columns count from 0.
    std::string Text(int column) const;
    std::int64_t Integer(int column) const;
    std::optional<std::int64_t> OptionalInteger(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

  private:
    void Finalize();

    sqlite3_stmt* statement_ = nullptr;
};

// One transaction: begun at once for writing, rolled back when it goes
// without Commit.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDatabase& db) : db_(db) {}
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    std::error_code Begin();
    std::error_code Commit();

  private:
    SqliteDatabase& db_;
    bool open_ = false;
};

}  // namespace trovian
