/*
 * Extracts the command of a desktop entry file as separate words: a pass over the lines finds the
 * Exec value, a character loop splits it, and a last pass removes the placeholders for files and
 * the like.
 */
#include "platform/DesktopEntry.h"

#include <QString>

namespace tq {

QStringList desktopEntryExecCommand(const QByteArray &contents)
{
    bool inEntry = false;
    QString exec;
    for (const QByteArray &raw : contents.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Other groups, such as actions, have Exec lines of their own, which must not count.
        // Within the main group the last one wins.
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
    }
    if (exec.isEmpty())
        return {};
    // Blanks separate words, double quotes group them, and inside quotes a backslash escapes.
    QStringList words;
    QString word;
    bool quoted = false;
    // Set by a quote, so that "" still yields an empty word.
    bool any = false;
    for (qsizetype k = 0; k < exec.size(); ++k) {
        const QChar c = exec[k];
        if (quoted && c == u'\\' && k + 1 < exec.size()) {
            word += exec[++k];
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    QStringList command;
    for (QString w : words) {
        if (w.size() == 2 && w[0] == u'%' && w[1] != u'%')
            continue; // %f %F %u %U %i %c %k
        // A doubled percent sign stands for one: "50%%" becomes "50%".
        w.replace(QStringLiteral("%%"), QStringLiteral("%"));
        command << w;
    }
    return command;
}

} // namespace tq
