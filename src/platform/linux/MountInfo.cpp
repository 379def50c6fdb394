/*
 * Turns the text of a mount table into MountEntry values that own their strings, so the text may
 * go away afterwards. parseMountInfo() cuts it into lines and parseLine() cuts each into fields
 * before unescapeMountField() decodes them, so an escaped space cannot split a path.
 * pathIsWithin() stands apart and compares two plain path strings.
 */
#include "platform/linux/MountInfo.h"

#include <QFile>

namespace tq::lnx {

QString unescapeMountField(QByteArrayView field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        auto octal = [](char d) { return d >= '0' && d <= '7'; };
        // Needs three octal digits after the backslash, else the backslash is kept as it is. \040
        // gives 0 << 6 | 4 << 3 | 0 = 32, a space. The result is not scanned again, so \134040
        // becomes a backslash followed by 040.
        if (c == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
            bytes.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            bytes.append(c);
        }
    }
    return QFile::decodeName(bytes);
}

static bool parseDevice(QByteArrayView text, unsigned *major, unsigned *minor)
{
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return false;
    bool okMajor = false, okMinor = false;
    *major = text.first(colon).toUInt(&okMajor);
    *minor = text.sliced(colon + 1).toUInt(&okMinor);
    return okMajor && okMinor;
}

static std::optional<MountEntry> parseLine(QByteArrayView line)
{
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        // One step past the end closes the last field; the size is tested first, so line[i] is not
        // read there.
        if (i == line.size() || line[i] == ' ') {
            if (i > start)
                fields.append(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    // Seven fixed fields, any number of optional ones, the separator, three more.
    qsizetype separator = -1;
    // Index 6 is the separator when there are no optional fields; with one, such as master:1, it
    // is index 7.
    for (qsizetype i = 6; i < fields.size(); ++i)
        if (fields[i] == "-") {
            separator = i;
            break;
        }
    if (fields.size() < 10 || separator < 0 || separator + 2 >= fields.size())
        return std::nullopt;
    MountEntry entry;
    bool okId = false, okParent = false;
    entry.id = fields[0].toInt(&okId);
    entry.parentId = fields[1].toInt(&okParent);
    if (!okId || !okParent || !parseDevice(fields[2], &entry.major, &entry.minor))
        return std::nullopt;
    entry.root = unescapeMountField(fields[3]);
    entry.mountPoint = unescapeMountField(fields[4]);
    entry.fileSystemType = unescapeMountField(fields[separator + 1]);
    entry.source = unescapeMountField(fields[separator + 2]);
    if (separator + 3 < fields.size())
        entry.superOptions = unescapeMountField(fields[separator + 3]);
    if (!entry.mountPoint.startsWith(u'/'))
        return std::nullopt;
    return entry;
}

QList<MountEntry> parseMountInfo(QByteArrayView text, int *malformed)
{
    QList<MountEntry> entries;
    int bad = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        if (auto entry = parseLine(line))
            entries.append(*entry);
        else
            ++bad;
    }
    if (malformed)
        *malformed = bad;
    return entries;
}

bool pathIsWithin(const QString &path, const QString &directory)
{
    if (directory == QLatin1String("/"))
        return path.startsWith(u'/');
    if (!path.startsWith(directory))
        return false;
    // /mnt1 starts with /mnt, but the next character is 1 and not a slash, so it lies outside. A
    // directory other than the root must come without a closing slash, or /mnt/a would not count
    // as below /mnt/.
    return path.size() == directory.size() || path.at(directory.size()) == u'/';
}

} // namespace tq::lnx
