// Settings files made to crash, hang or outgrow the store: nesting beyond any setting (XML and
// binary) is a damaged file, not a stack overflow at every start; a dictionary of 300,000 keys
// is read in one pass; a value or a set of values too large for the file is refused with the
// reason instead of being written into a file the store would then refuse to read.
#include "support/Log.h"
#include "support/Settings.h"
#include "support/SettingsValues.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

QByteArray nestedXml(const char *open, const char *close, int depth, const char *inner)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>deep</key>";
    for (int k = 0; k < depth; ++k)
        xml += open;
    xml += inner;
    for (int k = 0; k < depth; ++k)
        xml += close;
    return xml + "</dict>\n</plist>\n";
}

// A binary property list: {"deep": [[[...]]]} with depth arrays, each holding the next.
QByteArray nestedBinary(int depth)
{
    QByteArray body = "bplist00";
    QList<quint32> offsets;
    const auto ref = [](quint32 r) { return QByteArray(1, char(r >> 24)) + char(r >> 16) + char(r >> 8) + char(r); };
    offsets << quint32(body.size());
    body += char(0xD1) + ref(1) + ref(2); // the dictionary: key 1, value 2
    offsets << quint32(body.size());
    body += "\x54" "deep";
    for (int k = 0; k < depth; ++k) {
        offsets << quint32(body.size());
        body += k + 1 < depth ? char(0xA1) + ref(quint32(3 + k)) : QByteArray(1, char(0xA0));
    }
    const quint32 table = quint32(body.size());
    for (quint32 offset : offsets)
        body += ref(offset);
    QByteArray trailer(32, '\0');
    trailer[6] = 4;  // offset size
    trailer[7] = 4;  // reference size
    const quint64 count = quint64(offsets.size());
    for (int k = 0; k < 8; ++k) {
        trailer[8 + k] = char(count >> (56 - 8 * k));
        trailer[24 + k] = char(quint64(table) >> (56 - 8 * k));
    }
    return body + trailer;
}

class Errors {
public:
    Errors()
    {
        tq::setSystemLogSink([this](tq::SystemLogType, const QString &text) {
            std::lock_guard guard(mutex_);
            lines_ << text;
        });
    }
    ~Errors() { tq::setSystemLogSink(nullptr); }
    QString containing(const QString &part) const
    {
        std::lock_guard guard(mutex_);
        for (const QString &line : lines_)
            if (line.contains(part))
                return line;
        return {};
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

} // namespace

TEST(SettingsLimits, NestingBeyondAnySettingIsADamagedFile)
{
    const struct {
        const char *what;
        QByteArray bytes;
        bool readable;
    } rows[] = {
        {"64 arrays", nestedXml("<array>", "</array>", 64, ""), true},
        {"64 dictionaries", nestedXml("<dict><key>k</key>", "</dict>", 63, "<integer>1</integer>"), true},
        {"200,000 arrays", nestedXml("<array>", "</array>", 200000, ""), false},
        {"100,000 dictionaries", nestedXml("<dict><key>k</key>", "</dict>", 100000, "<true/>"), false},
        {"64 binary arrays", nestedBinary(64), true},
        {"200,000 binary arrays", nestedBinary(200000), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QVariantMap values;
        QString problem;
        EXPECT_EQ(tq::decodePropertyList(row.bytes, &values, &problem), row.readable) << problem.toStdString();
        if (row.readable)
            EXPECT_TRUE(values.contains(QStringLiteral("deep")));
        else
            EXPECT_EQ(problem, QStringLiteral("lists and dictionaries are nested too deep"));
    }
}

// Reading took time growing with the square of the keys (300,000: minutes); the test's own
// time limit catches a return of that.
TEST(SettingsLimits, ThreeHundredThousandKeysAreReadWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("com.quorvex.Vigilon.plist"));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int k = 0; k < 300000; ++k)
        xml += "\t<key>key" + QByteArray::number(k) + "</key>\n\t<integer>" + QByteArray::number(k) + "</integer>\n";
    xml += "</dict>\n</plist>\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    tq::SettingsStore store(path);
    EXPECT_EQ(store.persistentValues().size(), 300000);
    EXPECT_EQ(store.persistentValue(QStringLiteral("key299999")), QVariant(qlonglong(299999)));
    store.setValue(QStringLiteral("one more"), true);
    EXPECT_TRUE(store.synchronize());
}

TEST(SettingsLimits, ValuesTooLargeForTheFileAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("com.quorvex.Vigilon.plist"));
    Errors errors;
    {
        tq::SettingsStore store(path);
        store.setValue(QStringLiteral("small"), QStringLiteral("kept"));
        ASSERT_TRUE(store.synchronize());
        // One value beyond what one setting may hold: refused at once.
        store.setValue(QStringLiteral("huge"), QString(13 << 20, u'x'));
        EXPECT_FALSE(store.persistentValue(QStringLiteral("huge")).isValid());
        EXPECT_TRUE(errors.containing(QStringLiteral("more than the 12 MiB one setting may hold")).contains(QStringLiteral("huge")))
            << errors.containing(QStringLiteral("huge")).toStdString();
        // Three that each fit, together too large for the file: the file is left as it was.
        for (const char *key : {"a", "b", "c"})
            store.setValue(QString::fromLatin1(key), QString(3 << 20, u'ß')); // 6 MiB each in UTF-8
        EXPECT_FALSE(store.synchronize());
        EXPECT_FALSE(errors.containing(QStringLiteral("more than the 16 MiB a settings file may have; the file is left as it was")).isEmpty());
    }
    // The file on disk is still one the store reads.
    tq::SettingsStore again(path);
    EXPECT_EQ(again.persistentValue(QStringLiteral("small")), QVariant(QStringLiteral("kept")));
    EXPECT_LE(QFileInfo(path).size(), qint64(16) << 20);
}
