#include "checks/parsers/IoErrorLines.h"

#include "checks/parsers/ParseText.h"

namespace parsers {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

void classifySimulated(QStringView line, IoErrorLine &result)
{
    if (line.contains(u"CoreStorageGroup::completeIORequest - error") && !line.contains(u"validation problems")) {
        result.storageGroupError = true;
        static const QString marker = QStringLiteral("detected for LVG \"");
        const qsizetype at = line.indexOf(marker);
        if (at >= 0) {
            const QStringView rest = line.sliced(at + marker.size());
            const qsizetype quote = rest.indexOf(u'"');
            result.groupName = (quote < 0 ? rest : rest.first(quote)).toString();
        }
    }
    if (line.contains(u": I/O error") && line.contains(u"kernel", Qt::CaseInsensitive)) {
        const qsizetype at = line.indexOf(u"disk");
        if (at >= 0) {
            qsizetype end = at + 4;
            while (end < line.size() && isAsciiDigit(line[end]))
                ++end;
            result.diskNumber = integerValueInt(line.sliced(at + 4, end - at - 4));
        }
    }
}

// A kernel device name runs up to a separator; anything longer than a device name can be is
// no device name.
QString deviceNameAt(QStringView text)
{
    if (text.startsWith(u"/dev/"))
        text = text.sliced(5);
    qsizetype end = 0;
    while (end < text.size()) {
        const QChar c = text[end];
        if (c == u',' || c == u')' || c == u':' || c == u';' || c == u' ' || c == u'\t')
            break;
        ++end;
    }
    if (end == 0 || end > 64)
        return QString();
    return text.first(end).toString();
}

QString blockLayerDevice(QStringView line)
{
    static const QString marker = QStringLiteral(" error, dev ");
    const qsizetype at = line.indexOf(marker);
    if (at < 0 || line.first(at).endsWith(u"operation not supported"))
        return QString();
    const QStringView rest = line.sliced(at + marker.size());
    const QString name = deviceNameAt(rest);
    if (name.isEmpty() || !rest.sliced(name.size()).startsWith(u", sector"))
        return QString();
    return name;
}

QString fileSystemDevice(QStringView line)
{
    if (!line.contains(u"I/O error") && !line.contains(u"i/o error"))
        return QString();
    static const QString markers[] = {QStringLiteral(" on dev "), QStringLiteral(" on device "), QStringLiteral("(device ")};
    qsizetype first = -1;
    qsizetype after = 0;
    for (const QString &marker : markers) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            after = at + marker.size();
        }
    }
    return first < 0 ? QString() : deviceNameAt(line.sliced(after));
}

// Whether the line was written by the kernel: its syslog tag, the last word before the first
// ": ", is "kernel" ("Dec 15 06:12:20 host kernel: ...", "... host kern.err kernel: ...",
// "2026-12-15T06:12:20+00:00 host kernel: ..."). The word anywhere else does not do: a program that
// quotes kernel lines in its own messages, Vigilon's alerts among them, writes no kernel line.
bool isKernelLine(QStringView line)
{
    const qsizetype colon = line.indexOf(u": ");
    if (colon < 0)
        return false;
    const QStringView head = line.first(colon);
    const qsizetype space = head.lastIndexOf(u' ');
    return head.sliced(space + 1).compare(u"kernel", Qt::CaseInsensitive) == 0;
}

void classifyLinux(QStringView line, IoErrorLine &result)
{
    if (!isKernelLine(line))
        return;
    QString name = blockLayerDevice(line);
    if (name.isEmpty())
        name = fileSystemDevice(line);
    if (!name.isEmpty())
        result.kernelName = name;
}

} // namespace

std::optional<IoErrorLine> classifyLogLine(QStringView line, SystemLogDialect dialect)
{
    if (line.size() < 10)
        return std::nullopt;
    IoErrorLine result;
    if (dialect == SystemLogDialect::Simulated)
        classifySimulated(line, result);
    else
        classifyLinux(line, result);
    if (!result.storageGroupError && !result.diskNumber && result.kernelName.isNull())
        return std::nullopt;
    result.text = line.toString();
    return result;
}

} // namespace parsers
