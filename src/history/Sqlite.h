// A thin layer over libsqlite3 for the history store: a connection handle and prepared
// statements that are made once and reset after each use. Errors are answered with SQLite's
// result codes; the caller logs them.
#pragma once

#include <QString>

#include <sqlite3.h>

#include <utility>

namespace history {

// The text of an error with its extended result code and what it means for the user, as
// "database or disk is full, code 13: the disk that holds the history is full; ...".
QString sqliteError(sqlite3 *db);
QString sqliteError(sqlite3 *db, int code);
// What a result code means for the user; empty for codes without a plain meaning.
QString sqliteMeaning(int code);

// True for the result codes that mean the file is not a usable database any longer (as
// opposed to a file that cannot be reached, is locked or is read-only).
bool isDamageCode(int code);

class Statement {
public:
    Statement() = default;
    Statement(sqlite3 *db, const char *sql); // prepared as a persistent statement
    ~Statement();
    Statement(Statement &&other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), code_(other.code_) {}
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    int prepareCode() const { return code_; }
    sqlite3_stmt *get() const { return stmt_; }

    // Bindings are 1-based, as in SQLite. Texts are copied.
    void bind(int index, qint64 value) { sqlite3_bind_int64(stmt_, index, value); }
    void bind(int index, int value) { sqlite3_bind_int64(stmt_, index, value); }
    void bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
    void bind(int index, const QString &value);
    void bind(int index, const QByteArray &utf8);

    int step() { return sqlite3_step(stmt_); }
    qint64 int64At(int column) const { return sqlite3_column_int64(stmt_, column); }
    double doubleAt(int column) const { return sqlite3_column_double(stmt_, column); }
    bool isNullAt(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    QString textAt(int column) const;

    // Ready for the next use: bindings cleared, cursor closed.
    void reset();

private:
    sqlite3_stmt *stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// Resets a statement when it leaves the scope, so that no read stays open by accident.
class StatementUse {
public:
    explicit StatementUse(Statement &s) : s_(s) {}
    ~StatementUse() { s_.reset(); }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    Statement &s_;
};

// Runs statements without results ("PRAGMA …", "BEGIN"); the result code of the first failure.
int execute(sqlite3 *db, const char *sql);

// The first column of the first row of a query as text (PRAGMA answers); code set on failure.
QString queryText(sqlite3 *db, const char *sql, int *code);
qint64 queryInt(sqlite3 *db, const char *sql, int *code);

} // namespace history
