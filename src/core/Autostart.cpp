/*
 * Switches this program's start at login on and off through .desktop files, and tells whether it
 * is on. The three operations scan the user's autostart folder first and then, for asking and
 * removing, the system folders. They recognise an entry by the program its Exec line resolves to,
 * not by its file name. No state is kept between calls: the folders and environment variables are
 * read afresh, so changes made by the desktop's own settings are seen. Writing goes through
 * writeEntry(), whose text comes from an installed menu entry or is built here.
 */
#include "core/Autostart.h"

#include "platform/DesktopEntry.h"
#include "support/Environment.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSaveFile>

namespace autostart {

namespace {

// A file above 64 KiB reads as empty, so it has no Exec command and is not taken for ours.
constexpr qint64 kMaxEntrySize = 65536;

QString executableOrSelf(const QString &executable)
{
    return executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
}

// A missing, unreadable or oversized file gives the same empty result, which callers treat as a
// foreign entry.
QByteArray readEntry(const QString &path)
{
    QFile file(path);
    if (file.size() > kMaxEntrySize || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The value of key in the [Desktop Entry] group.
QString entryValue(const QByteArray &contents, const char *key)
{
    bool inGroup = false;
    for (const QByteArray &raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Any other group header ends the search range, so a key in a "[Desktop Action ...]"
            // group is not mistaken for the entry's own.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // Above 0 rejects both a line without "=" (-1) and one with an empty key (0). The first
        // match wins.
        const int equals = line.indexOf('=');
        if (inGroup && equals > 0 && line.left(equals).trimmed() == key)
            return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return {};
}

bool isDisabled(const QByteArray &contents)
{
    // An absent key reads as empty and matches neither word, so an entry that has neither key
    // counts as enabled.
    return entryValue(contents, "Hidden").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           entryValue(contents, "X-GNOME-Autostart-enabled").compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool isOurs(const QByteArray &contents, const QString &executable)
{
    const QStringList command = tq::desktopEntryExecCommand(contents);
    if (command.isEmpty())
        return false;
    // An installed entry names the program as the menu starts it, found on the PATH.
    QString path = command.first();
    // A bare name such as "vigilon" is looked up on the PATH; one that is not found there cannot
    // be ours.
    if (!path.contains(u'/'))
        path = QStandardPaths::findExecutable(path);
    if (path.isEmpty())
        return false;
    const QFileInfo program(path);
    const QFileInfo self(executable);
    // Canonical paths let a symlink match its target. They are empty for files that don't exist,
    // and without the check two missing programs would compare equal.
    return program.absoluteFilePath() == self.absoluteFilePath() ||
           (!program.canonicalFilePath().isEmpty() && program.canonicalFilePath() == self.canonicalFilePath());
}

QStringList systemFolders()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    // "/etc/xdg:/opt/x" gives "/etc/xdg/autostart" and "/opt/x/autostart", in that order.
    QStringList folders;
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/autostart"));
    return folders;
}

QStringList userEntries()
{
    return QDir(userFolder()).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
}

// Desktop-entry quoting of an Exec argument: reserved characters in double quotes, with
// backslash before ", `, $ and \ (and "%" doubled, the field-code escape).
QString quoted(const QString &argument)
{
    QString value = argument;
    // "%" is not in the reserved set, so "50%" becomes 50%% without quotes.
    value.replace(u'%', QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument must be quoted, or it would vanish from the command line.
    bool needs = value.isEmpty();
    for (QChar c : value)
        needs = needs || reserved.contains(c);
    if (!needs)
        return value;
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        // For example, a$b comes out as "a\$b", while a blank is kept as it is inside the quotes.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

bool writeEntry(const QString &path, const QByteArray &text, const char *operation = "_AddLoginItem")
{
    if (!QDir().mkpath(userFolder())) {
        tq_log_level(kLogError, "Warning: %@ : the autostart folder %@ cannot be created", QString::fromLatin1(operation), userFolder());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
    // leaves the old entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        tq_log_level(kLogError, "Warning: %@ : %@ cannot be written: %@", QString::fromLatin1(operation), path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString entryFileName()
{
    return tq::appBundleIdentifier() + QStringLiteral(".desktop");
}

QString userFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, since it would depend on the
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

// The entry a package installed for the application menu (<data dir>/applications/), when it
// starts this program: the login start is then the menu's, switched on for the session.
QByteArray installedEntryText(const QString &program)
{
    QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString &dir : dirs) {
        QByteArray contents = readEntry(dir + QStringLiteral("/applications/") + entryFileName());
        const qsizetype group = contents.indexOf("[Desktop Entry]\n");
        // The entry must have the header line, start this program and not be disabled; otherwise
        // the next data folder gets its turn.
        if (group < 0 || !isOurs(contents, program) || isDisabled(contents))
            continue;
        // sizeof counts the terminating null: 17 - 1 = 16 characters, so the key goes in right
        // after the header line. There it comes before a later key of the same name, and
        // entryValue() takes the first.
        contents.insert(group + qsizetype(sizeof "[Desktop Entry]\n") - 1, "X-GNOME-Autostart-enabled=true\n");
        return contents;
    }
    return {};
}

QByteArray entryText(const QString &program, const QStringList &arguments)
{
    // An installed entry is used just for a start without arguments, because its own Exec line
    // would not carry them.
    if (arguments.isEmpty())
        if (QByteArray installed = installedEntryText(program); !installed.isEmpty())
            return installed;
    QStringList exec{quoted(program)};
    for (const QString &argument : arguments)
        exec.append(quoted(argument));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + tq::appName().toUtf8() + "\n"
           "Comment=Disk-health monitor\n"
           "Icon=vigilon\n"
           "Exec=" + exec.join(u' ').toUtf8() + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool IsLoginItem(const QString &executable)
{
    const QString self = executableOrSelf(executable);
    const QStringList names = userEntries();
    for (const QString &name : names) {
        const QByteArray contents = readEntry(userFolder() + u'/' + name);
        if (isOurs(contents, self) && !isDisabled(contents))
            return true;
    }
    // A system entry counts unless the user's folder has one of the same name (which replaces it).
    for (const QString &folder : systemFolders())
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            const QByteArray contents = readEntry(folder + u'/' + name);
            // names also holds the user's disabled entries, so a mask with Hidden=true hides the
            // system entry of that name here.
            if (!names.contains(name) && isOurs(contents, self) && !isDisabled(contents))
                return true;
        }
    return false;
}

bool AddLoginItem(const QString &executable)
{
    const QString self = executableOrSelf(executable);
    // The whole text is replaced when an entry of ours exists, which also drops a Hidden=true in
    // it.
    const QByteArray text = entryText(self, {});
    // An entry of ours, maybe switched off by the desktop's settings: switch it on again.
    for (const QString &name : userEntries())
        if (isOurs(readEntry(userFolder() + u'/' + name), self))
            return writeEntry(userFolder() + u'/' + name, text);
    QString name = entryFileName();
    // If the plain name is taken, the tries go on with "-2", "-3" and so on until a name is free.
    for (int k = 2; QFileInfo::exists(userFolder() + u'/' + name); ++k) {
        // Someone else's file under our name: keep it.
        name = tq::appBundleIdentifier() + QStringLiteral("-%1.desktop").arg(k);
    }
    if (QFileInfo(userFolder()).exists() && !QFileInfo(userFolder()).isDir()) {
        tq_log_level(kLogError, "Warning: _AddLoginItem : %@ is not a folder", userFolder());
        return false;
    }
    return writeEntry(userFolder() + u'/' + name, text);
}

bool RemoveLoginItem(const QString &executable)
{
    const QString self = executableOrSelf(executable);
    bool ok = true;
    const QStringList names = userEntries();
    for (const QString &name : names) {
        const QString path = userFolder() + u'/' + name;
        // Removing comes before masking: an entry of ours with the same name as a system one would
        // otherwise count as existing below, and no mask would be written.
        if (isOurs(readEntry(path), self) && !QFile::remove(path)) {
            tq_log_level(kLogError, "Warning: _RemoveLoginItem : %@ cannot be removed", path);
            ok = false;
        }
    }
    // The system starts us for everyone: mask its entry for this user.
    for (const QString &folder : systemFolders())
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            const QByteArray contents = readEntry(folder + u'/' + name);
            // A file of that name in the user's folder already replaces the system entry, so it is
            // not overwritten. writeEntry() stands before "&& ok" so that masking is still tried
            // after an earlier failure.
            if (isOurs(contents, self) && !isDisabled(contents) && !QFileInfo::exists(userFolder() + u'/' + name))
                ok = writeEntry(userFolder() + u'/' + name,
                                "[Desktop Entry]\nType=Application\nName=" + tq::appName().toUtf8() + "\nHidden=true\n", "_RemoveLoginItem") && ok;
        }
    return ok;
}

} // namespace autostart
