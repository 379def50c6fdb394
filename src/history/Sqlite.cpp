/*
 * Wraps prepared SQLite statements and one-shot queries, and puts result codes into words. A
 * Statement owns its sqlite3_stmt from prepare to finalize; between them a caller binds, steps,
 * reads the columns and resets, in that order, because a reset ends access to the row. Failures
 * come back as codes: isDamageCode() tells whether the file itself is broken, and sqliteError()
 * makes the text for the log.
 */
#include "history/Sqlite.h"

namespace history {

QString sqliteError(sqlite3 *db)
{
    return sqliteError(db, db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN);
}

QString sqliteMeaning(int code)
{
    // Extended codes are compared first, as the mask below would lose their detail:
    // SQLITE_READONLY_DIRECTORY is 1544, and 1544 & 0xff is 8, plain SQLITE_READONLY.
    switch (code) {
    case SQLITE_READONLY_DIRECTORY:
        return QStringLiteral("the folder of the history cannot be written, and SQLite needs to create its journal there");
    case SQLITE_READONLY_DBMOVED:
        return QStringLiteral("the database file was moved or deleted while Vigilon used it");
    case SQLITE_IOERR_NOMEM:
        return QStringLiteral("there was not enough memory");
    }
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("the disk that holds the history is full; values are kept until there is room again");
    case SQLITE_IOERR:
        return QStringLiteral("the disk that holds the history could not be read or written");
    case SQLITE_CORRUPT:
        return QStringLiteral("the database file is damaged");
    case SQLITE_NOTADB:
        return QStringLiteral("the file is not a database");
    case SQLITE_CANTOPEN:
        return QStringLiteral("the file or its folder cannot be opened");
    case SQLITE_READONLY:
        return QStringLiteral("the file or its folder cannot be written");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("access to the file was refused");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("another program is using the database");
    case SQLITE_NOMEM:
        return QStringLiteral("there was not enough memory");
    case SQLITE_TOOBIG:
        return QStringLiteral("a value is too large");
    }
    return {};
}

// The connection's message when it belongs to this code (it is more precise: "no such table:
// entry"), else SQLite's text of the code itself; a connection whose latest call succeeded
// would only say "not an error".
QString sqliteError(sqlite3 *db, int code)
{
    const char *message = db && sqlite3_extended_errcode(db) == code ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    QString text = QStringLiteral("%1, code %2").arg(QString::fromUtf8(message ? message : "unknown error")).arg(code);
    const QString meaning = sqliteMeaning(code);
    if (!meaning.isEmpty())
        text += QStringLiteral(": ") + meaning;
    return text;
}

bool isDamageCode(int code)
{
    // The low byte is the primary code, so extended forms count too: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Statement::Statement(sqlite3 *db, const char *sql)
{
    // The -1 reads the SQL up to its terminating zero. Only the first statement in the text is
    // compiled.
    code_ = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (code_ != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement()
{
    // Finalizing null does nothing, so empty and moved-from statements need no check.
    sqlite3_finalize(stmt_);
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(stmt_);
        // Leaves the other statement empty; otherwise both destructors would finalize the same
        // handle.
        stmt_ = std::exchange(other.stmt_, nullptr);
        code_ = other.code_;
    }
    return *this;
}

void Statement::bind(int index, const QString &value)
{
    bind(index, value.toUtf8());
}

void Statement::bind(int index, const QByteArray &utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes now: the QString overload passes a temporary
    // that is gone before the step.
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString Statement::textAt(int column) const
{
    // The text is fetched before its length, so that the byte count is that of the UTF-8 form. A
    // NULL column gives a null pointer and length 0, hence an empty string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

void Statement::reset()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        // sqlite3_reset() keeps the bindings, so they are cleared separately.
        sqlite3_clear_bindings(stmt_);
    }
}

int execute(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

QString queryText(sqlite3 *db, const char *sql, int *code)
{
    Statement s(db, sql);
    if (!s.isValid()) {
        *code = s.prepareCode();
        return {};
    }
    // A query without a row is no failure: the code is SQLITE_OK and the text empty.
    const int rc = s.step();
    if (rc == SQLITE_ROW) {
        *code = SQLITE_OK;
        return s.textAt(0);
    }
    *code = rc == SQLITE_DONE ? SQLITE_OK : rc;
    return {};
}

qint64 queryInt(sqlite3 *db, const char *sql, int *code)
{
    Statement s(db, sql);
    if (!s.isValid()) {
        *code = s.prepareCode();
        return 0;
    }
    const int rc = s.step();
    *code = (rc == SQLITE_ROW || rc == SQLITE_DONE) ? SQLITE_OK : rc;
    // 0 can be a stored value, no row or a failure; only the code tells a failure apart.
    return rc == SQLITE_ROW ? s.int64At(0) : 0;
}

} // namespace history
