// Every real-world sample goes through every parser, read the way the application reads it
// (the drive tool's ASCII reading, and UTF-8), and through the log scan in both dialects.
// Nothing may crash; the scan in chunks must agree with the scan in one buffer.
#include "CorpusSupport.h"

#include "checks/parsers/BtrfsOutputs.h"
#include "checks/parsers/DriveReading.h"
#include "checks/parsers/LogScan.h"
#include "checks/parsers/LvmReport.h"
#include "checks/parsers/Mdstat.h"
#include "checks/parsers/ParseText.h"
#include "checks/parsers/RaidListingParser.h"
#include "checks/parsers/SelfTest.h"
#include "checks/parsers/SmartAttributes.h"
#include "checks/parsers/ZpoolStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace parsers;

TEST(Corpus, EveryFileThroughEveryParser)
{
    const QStringList files = corpusFiles(allCorpusFolders());
    ASSERT_GT(files.size(), 150) << "the corpus is not where VIGILON_CORPUS points";
    for (const QString &file : files) {
        SCOPED_TRACE(qPrintable(file));
        const QByteArray bytes = corpusBytes(file);
        ASSERT_FALSE(bytes.isEmpty());
        for (const QString &text : {driveToolText(bytes), QString::fromUtf8(bytes)}) {
            const AttributeReading reading = parseSmartAttributes(text, QStringLiteral("disk0"));
            for (const AttributeValue &value : reading.values) {
                EXPECT_FALSE(value.name.isEmpty());
                EXPECT_TRUE(std::isfinite(value.normalized) && std::isfinite(value.raw));
            }
            const DriveReading drive = parseDriveReading(text);
            for (const qint64 value : drive.counters)
                EXPECT_GE(value, 0);
            parseSelfTestLog(text);
            selfTestState(text, text).progressText();
            parseSelfTestStart(text);
            const QList<MdArray> arrays = parseMdstat(text);
            EXPECT_TRUE(parseRaidListing(renderRaidListing(arrays).toLatin1(), false).usable);
            for (const ZpoolPool &pool : parseZpoolStatus(text))
                EXPECT_TRUE(parseRaidListing(zpoolSet(pool).listingLines().toLatin1(), false).usable);
            for (const RaidSet &set : parseLvmReport(text))
                EXPECT_TRUE(parseRaidListing(set.listingLines().toLatin1(), false).usable);
            parseBtrfsDeviceStats(text);
            parseBtrfsFilesystemShow(text);
            parseBtrfsScrubStatus(text);
            parseBtrfsErrorStats(text);
        }
        parseRaidListing(bytes, false);
        parseRaidListing(bytes, true);

        for (const SystemLogDialect dialect : {SystemLogDialect::Simulated, SystemLogDialect::Linux}) {
            QStringList whole, pieces;
            const LogScanOutcome outcome =
                scanLogBuffer(bytes, dialect, [&](const IoErrorLine &line) { whole << line.text; }, qint64(1) << 20);
            const LogRangeReader reader = [&](qint64 offset, char *buffer, qint64 length) {
                std::memcpy(buffer, bytes.constData() + offset, size_t(length));
                return length;
            };
            const LogScanResult result = scanLogRange(reader, 0, bytes.size(), dialect, [&](const IoErrorLine &line) { pieces << line.text; },
                                                      {97, qint64(1) << 20, qint64(8) << 20});
            EXPECT_EQ(result.outcome, outcome);
            EXPECT_EQ(pieces, whole);
        }
    }
}

// The files of the corpus that are not valid UTF-8 are not examined by the simulated machine's
// log scan at all; a Linux log scan examines them with the bad bytes replaced.
TEST(Corpus, NonUtf8SamplesAreNotScannedOnTheSimulatedMachine)
{
    const QByteArray windows = corpusBytes("ata_a/pysmart_apacer_as340_ssd_windows_smartctl7.3.txt");
    EXPECT_EQ(scanLogBuffer(windows, SystemLogDialect::Simulated, [](const IoErrorLine &) {}), LogScanOutcome::NotUtf8);
    bool replaced = false;
    EXPECT_EQ(scanLogBuffer(windows, SystemLogDialect::Linux, [](const IoErrorLine &) {}, -1, &replaced), LogScanOutcome::Scanned);
    EXPECT_TRUE(replaced);
}
