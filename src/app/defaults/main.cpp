// vigilon-defaults: reads and changes Vigilon's stored settings from the command line, in the
// manner of the macOS `defaults` tool. It goes through the same store as the application, so a
// write while Vigilon runs is merged into the file under the lock and loses nothing.
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Translations.h"
#include "support/Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <cstdio>
#include <optional>

namespace {

// Passed to printf as the format, so it holds exactly one %s, filled with the path of the settings
// file. A literal percent sign added to the text has to be written twice, or printf would look for
// a second argument.
const char kUsage[] =
    "Usage: vigilon-defaults read [KEY]\n"
    "       vigilon-defaults write KEY (-int|-float|-bool|-string|-date|-json) VALUE\n"
    "       vigilon-defaults delete KEY\n"
    "\n"
    "Reads and changes Vigilon's stored settings in %s.\n"
    "It is safe to use while Vigilon runs: every change is merged into the file under a lock,\n"
    "so neither side loses the other's writes, and Vigilon picks the change up within a second.\n"
    "\n"
    "  read             print all stored settings as one JSON object\n"
    "  read KEY         print the value of KEY: a text as it is, numbers plain, booleans as 1 or 0,\n"
    "                   dates in ISO 8601 (UTC), data in Base64, lists and dictionaries as JSON\n"
    "  write KEY TYPE VALUE\n"
    "                   store VALUE under KEY as TYPE:\n"
    "                     -int     a whole number\n"
    "                     -float   a number\n"
    "                     -bool    true, false, yes, no, 1 or 0\n"
    "                     -string  the text as given\n"
    "                     -date    an ISO 8601 date and time such as 2026-01-15T10:00:00Z\n"
    "                              (without an offset it is local time)\n"
    "                     -json    a JSON list, dictionary, text, number, true or false (no null)\n"
    "  delete KEY       remove KEY, so that Vigilon's built-in default applies again\n"
    "\n"
    "Only stored settings are shown: a key that was never written is missing here even though\n"
    "Vigilon uses its built-in default for it.\n"
    "Exit status: 0 on success; 1 for a missing key, a malformed value, a wrong command line,\n"
    "or a settings file that cannot be written.\n";

// Writes by length rather than as a C string, so a text with a zero byte inside comes out whole.
// No newline is added; callers bring their own.
void printOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// The result is the exit status 1, so main can end a command with "return fail(...)". Output goes
// to standard error and leaves standard output to the settings alone.
int fail(const QString &message)
{
    const QByteArray bytes = (QStringLiteral("vigilon-defaults: ") + message + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    return 1;
}

// The store has said why on standard error ("could not write the settings file …: No space left
// on device"); without a reason from it, say at least what failed.
int failedWrite(const tq::SettingsStore &store)
{
    return store.lastProblem().isEmpty() ? fail(QStringLiteral("could not write %1").arg(store.path())) : 1;
}

// Used for a wrong command line, where the hint to --help is of use. A well-formed command with a
// bad value or a missing key goes through fail alone.
int usageError(const QString &message)
{
    fail(message);
    std::fprintf(stderr, "Run 'vigilon-defaults --help' for the usage.\n");
    return 1;
}

// Conversion to UTC comes first, so the text ends in Z whatever offset the date carries: 12:00 at
// +02:00 prints as 10:00:00Z. Fractions of a second are not printed.
QString dateText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

// Matches the exact type of the variant and calls itself for the members of lists and maps. The
// cases cover what parseValue can produce, plus byte arrays, which this tool can show but has no
// write type for. A new stored type needs a case here, or it shows as null.
QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        // Handed over as a 64-bit integer, not as a double, which would round values beyond 2^53.
        return qint64(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        // Base64 is plain ASCII, so Latin-1 loses nothing. In the JSON output data therefore looks
        // like any other text.
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QDateTime:
        return dateText(value.toDateTime());
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        // Kept in a variable because toMap returns a new map on each call, and both iterators of
        // the loop have to come from the same one.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        // A member of a type not listed above stays visible as null instead of vanishing from its
        // list or map.
        return QJsonValue();
    }
}

// The indented form ends in a newline; it is trimmed because the read command adds one of its own
// after every single value.
QString jsonText(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)).trimmed();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)).trimmed();
    // Neither a list nor a dictionary: plainText deals with the known simple types before it comes
    // here, so this is left for null, which prints as an empty line.
    return {};
}

// Differs from toJson in that a text has no quotes and a boolean is 1 or 0, which suits shell
// scripts. Only lists, maps and unknown types take the way through JSON.
QString plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // The shortest digits that still read back as the same double: 0.1 prints as 0.1, not as
        // 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QDateTime:
        return dateText(value.toDateTime());
    default:
        return jsonText(toJson(value));
    }
}

// JSON numbers that are whole stay integers; null has no property-list form.
std::optional<QVariant> fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QVariant(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A number with no exact 64-bit integer form gives the fallback 0, and the comparison
        // below then fails. So 3.0 becomes the integer 3, while 2.5 gives 0, which is not 2.5, and
        // stays a double. A real 0 equals its fallback and is stored as an integer.
        const qint64 n = value.toInteger(0);
        if (double(n) == d)
            return QVariant(qlonglong(n));
        return QVariant(d);
    }
    case QJsonValue::String:
        return QVariant(value.toString());
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray()) {
            // One null at any depth makes the whole value fail, as in [1, [null]]; nothing is
            // stored in part.
            std::optional<QVariant> v = fromJson(item);
            if (!v)
                return std::nullopt;
            list.append(*v);
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::optional<QVariant> v = fromJson(it.value());
            if (!v)
                return std::nullopt;
            map.insert(it.key(), *v);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// The value of a write, or an error text.
QVariant parseValue(const QString &type, const QString &text, QString *error)
{
    // Every branch returns as soon as the text parses. Otherwise it sets *error and ends in an
    // invalid variant, which is how main recognises a failure.
    if (type == QLatin1String("-int")) {
        bool ok = false;
        // The whole trimmed text has to be a decimal number within 64 bits: 12.5 and
        // 9223372036854775808 both leave ok false.
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (ok)
            return n;
        *error = QStringLiteral("\"%1\" is not a whole number").arg(text);
    } else if (type == QLatin1String("-float")) {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (ok)
            return d;
        *error = QStringLiteral("\"%1\" is not a number").arg(text);
    } else if (type == QLatin1String("-bool")) {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0"))
            return false;
        *error = QStringLiteral("\"%1\" is not a boolean (true, false, yes, no, 1, 0)").arg(text);
    } else if (type == QLatin1String("-string")) {
        // Taken without trimming, so blanks count, and an empty text is still a valid value.
        return text;
    } else if (type == QLatin1String("-date")) {
        QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        if (date.isValid())
            return date;
        *error = QStringLiteral("\"%1\" is not an ISO 8601 date such as 2026-01-15T10:00:00Z").arg(text);
    } else if (type == QLatin1String("-json")) {
        // Wrapped in a list, so that a text, a number or a boolean parses as well.
        QJsonParseError parseError {};
        // With the brackets, 5 is read as [5] and gives one element. "1,2" also parses, but as two
        // elements, and an empty text as none, so the size is tested besides the parse error.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]", &parseError);
        if (parseError.error != QJsonParseError::NoError || doc.array().size() != 1) {
            *error = QStringLiteral("malformed JSON value: %1").arg(parseError.error != QJsonParseError::NoError
                                                                     ? parseError.errorString()
                                                                     : QStringLiteral("expected exactly one value"));
            return {};
        }
        const std::optional<QVariant> v = fromJson(doc.array().at(0));
        if (v)
            return *v;
        *error = QStringLiteral("null cannot be stored in the settings");
    } else {
        *error = QStringLiteral("unknown value type \"%1\"").arg(type);
    }
    // Reached only with *error set.
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vigilon"));
    tq::installTranslations();
    // Drops the program name, so args[0] is the command. With no arguments, value(0) gives an
    // empty string instead of reading past the end.
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);

    // Answered before the settings store is asked for, so the help appears even when the settings
    // file is damaged.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::printf(kUsage, QFile::encodeName(tq::preferencesPathForDomain(tq::appBundleIdentifier())).constData());
        return 0;
    }
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // The store's own messages (a damaged file set aside) go to standard error, not into the
    // settings being looked at.
    tq::setPreferencesRingEnabled(false);
    // Has to be in place before the first call of SettingsStore::shared() below, or a problem met
    // while loading would miss it. failedWrite also counts on this sink having printed the reason.
    tq::setSystemLogSink([](tq::SystemLogType, const QString &message) {
        const QByteArray bytes = (QStringLiteral("vigilon-defaults: ") + message + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    });

    if (command == QLatin1String("read")) {
        if (args.size() > 2)
            return usageError(QStringLiteral("read takes at most one key"));
        tq::SettingsStore &store = tq::SettingsStore::shared();
        // An unreadable or damaged file is an error of the read, said on standard error (the
        // store has logged it there), not settings. The first read's problem, because the store's
        // watch may already have looked again at the file it set aside.
        if (!store.loadProblem().isEmpty())
            return 1;
        if (args.size() == 1) {
            QJsonObject all;
            const QVariantMap values = store.persistentValues();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                all.insert(it.key(), toJson(it.value()));
            // The indented document already ends in a newline, so none is added here, unlike for a
            // single key.
            printOut(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)));
            return 0;
        }
        // An invalid variant means the key is not stored. A stored empty text is valid and prints
        // an empty line.
        const QVariant value = store.persistentValue(args[1]);
        if (!value.isValid())
            return fail(QStringLiteral("the key \"%1\" does not exist in %2").arg(args[1], store.path()));
        printOut(plainText(value) + u'\n');
        return 0;
    }

    if (command == QLatin1String("write")) {
        // Four with the command itself. A value with blanks has to reach the program as one
        // argument, so it needs quotes in the shell.
        if (args.size() != 4)
            return usageError(QStringLiteral("write needs a key, a type and a value"));
        QString error;
        // Parsed before the store is opened, so a malformed value ends the command with the
        // settings untouched.
        const QVariant value = parseValue(args[2], args[3], &error);
        // The prefix ties this test to the message at the end of parseValue: a wrong type is a
        // mistake in the command line and earns the usage hint, a wrong value does not. Change
        // both texts together.
        if (!value.isValid())
            return error.startsWith(QLatin1String("unknown value type")) ? usageError(error) : fail(error);
        tq::SettingsStore &store = tq::SettingsStore::shared();
        store.setValue(args[1], value);
        // The exit status rests on this call, not on setValue: only when it succeeds does the
        // command report 0.
        if (!store.synchronize())
            return failedWrite(store);
        return 0;
    }

    if (command == QLatin1String("delete")) {
        if (args.size() != 2)
            return usageError(QStringLiteral("delete needs exactly one key"));
        tq::SettingsStore &store = tq::SettingsStore::shared();
        // Looked up first so that a mistyped key gives an error and status 1 rather than a silent
        // success.
        if (!store.persistentValue(args[1]).isValid())
            return fail(QStringLiteral("the key \"%1\" does not exist in %2").arg(args[1], store.path()));
        store.remove(args[1]);
        if (!store.synchronize())
            return failedWrite(store);
        return 0;
    }

    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
