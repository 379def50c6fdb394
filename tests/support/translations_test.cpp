/*
 * Checks the way of a text from the sources to the screen: the finder's extraction from a sample,
 * the German file against the list of texts the build writes, the language switch within this
 * process, and the language a separately started program picks from its environment. Small readers
 * turn the JSON list and the .ts file into plain Qt and standard containers, and the placeholder
 * lists make a text and its translation comparable. The switch is process-wide, so the
 * expectations in that test depend on the order of the installTranslations calls.
 */
#include "core/Defaults.h"
#include "core/StatusPresentation.h"
#include "support/Format.h"
#include "support/Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace {

// A file that cannot be opened or holds no JSON array gives an empty list without a failure, so
// callers have to check the result themselves.
QStringList readTextList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QJsonValue &text : QJsonDocument::fromJson(file.readAll()).array())
        texts.append(text.toString());
    return texts;
}

// The placeholders of a text: the system's conversions (%@, %i, %.2f, %li, %%) in their order,
// since makeLocalizedString fills them in order, then the notification texts' own (%D, %C, %F,
// %S, %N, %H, %M, %4, %6) sorted, since those are replaced by name wherever they stand.
QStringList placeholders(const QString &text)
{
    // The alternatives are tried from left to right: %.2f is taken whole as a conversion, while %N
    // or a lone %4 fits no conversion and falls through to the last one.
    static const QRegularExpression conversion(
        QStringLiteral("%(?:%|@|[-+ #0']*\\d*(?:\\.\\d+)?(?:hh|h|ll|l|q|L|z|t|j)?[diouxXfFeEgGcsp]|[A-Z0-9])"));
    QStringList ordered, named;
    for (auto it = conversion.globalMatch(text); it.hasNext();) {
        // Two characters with a capital or digit second count as named, except %E, %G and %X,
        // which stay conversions. For "%N: %i of %@, %C" the result is %i, %@, %C, %N, so a
        // translation may move %C but not swap %i and %@.
        const QString found = it.next().captured();
        (found.size() == 2 && (found[1].isUpper() || found[1].isDigit()) && !QStringLiteral("EGX").contains(found[1]) ? named : ordered).append(found);
    }
    named.sort();
    return ordered + named;
}

struct Translation {
    QString text;
    QString type; // "unfinished", "vanished", "obsolete" or empty when finished
};

// Entries are keyed by the source text alone, without their context, so of two entries with the
// same source the later one stays. An unreadable file gives an empty map, which the German test
// then reports text by text.
std::map<QString, Translation> readTs(const QString &path)
{
    std::map<QString, Translation> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    // Carried from one element to the next: a translation belongs to the source element read last
    // before it.
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // Read before readElementText, which moves the reader on to the end tag, where these
            // attributes are no longer available.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            messages[source] = {xml.readElementText(), type};
        }
    }
    // Broken XML also ends the loop, since atEnd is true after an error, and so does a child
    // element inside a source or translation. Without this check a half-read file would look like
    // missing translations.
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return messages;
}

TEST(Translations, TheTextFinderReadsEveryFormOfTranslatedText)
{
    QTemporaryDir out;
    QProcess finder;
    finder.start(QStringLiteral(VIGILON_BUILD_DIR "/vigilon-texts"),
                 {QStringLiteral("--list"), out.filePath(QStringLiteral("texts.json")),
                  QStringLiteral(VIGILON_TESTS_DIR "/data/translations/sample.cpp")});
    // Also false when the finder could not be started.
    ASSERT_TRUE(finder.waitForFinished(30000));
    ASSERT_EQ(finder.exitCode(), 0) << finder.readAllStandardError().constData();
    // The comparison covers order and number as well as content: literals arrive joined and with
    // their escapes decoded.
    const QStringList expected{QStringLiteral("from a table"),
                               QStringLiteral("joined over two lines"),
                               QStringLiteral("Fatal Error"),
                               QStringLiteral("Error"),
                               QStringLiteral("%@ has %i disk(s)\n\t\"quoted\" \u2026"),
                               QStringLiteral("inner %@"),
                               QStringLiteral("key_%1"),
                               QStringLiteral("raw \"text\""),
                               QStringLiteral("caf\u00e9 %@")};
    EXPECT_EQ(readTextList(out.filePath(QStringLiteral("texts.json"))), expected);
}

// Every text the program translates has a finished German translation with the same
// placeholders in the same order (makeLocalizedString fills them in order).
TEST(Translations, GermanIsCompleteWithTheSamePlaceholders)
{
    const QStringList texts = readTextList(QStringLiteral(VIGILON_BUILD_DIR "/translations/texts.json"));
    // Stops here when the list is missing, because the loop over the texts would then check
    // nothing.
    ASSERT_GT(texts.size(), 100) << "the build writes the texts it found in the sources";
    EXPECT_TRUE(texts.contains(QStringLiteral("Status: O.K.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Disk-Space"))) << "texts marked in tables are found too";
    // The icon sets' names come from a file; the code lists them for the finder.
    QFile iconSets(QStringLiteral(VIGILON_SOURCE_RESOURCES "/icons/iconsets.json"));
    ASSERT_TRUE(iconSets.open(QIODevice::ReadOnly));
    const QJsonObject places = QJsonDocument::fromJson(iconSets.readAll()).object();
    for (const QString &place : places.keys())
        for (const QJsonValue &set : places.value(place).toArray())
            EXPECT_TRUE(texts.contains(set.toObject().value(QLatin1String("name")).toString()))
                << "icon set name missing from the translated texts: " << qPrintable(set.toObject().value(QLatin1String("name")).toString());

    const auto german = readTs(QStringLiteral(VIGILON_SOURCE_RESOURCES "/translations/vigilon_de.ts"));
    // The check runs from the program's texts to the German file, so entries there that no source
    // text uses are not looked at.
    for (const QString &text : texts) {
        const auto it = german.find(text);
        // Records a failure without ending the test, so that one run names every missing text; the
        // iterator must not be used after this.
        if (it == german.end()) {
            ADD_FAILURE() << "no German for: " << qPrintable(text) << " (run ninja translations_update and translate it)";
            continue;
        }
        EXPECT_TRUE(it->second.type.isEmpty() && !it->second.text.isEmpty()) << "unfinished: " << qPrintable(text);
        EXPECT_EQ(placeholders(it->second.text), placeholders(text)) << qPrintable(text);
    }
}

TEST(Translations, AGermanRunShowsGermanTexts)
{
    // Has to come first: the lookups below depend on German being installed.
    EXPECT_EQ(tq::installTranslations(QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("de"));
    EXPECT_EQ(tq::localized(QStringLiteral("Status: Check not yet performed")), QStringLiteral("Status: Prüfung noch nicht ausgeführt"));
    // The format is translated and then filled with the already translated "Disk-Space", which
    // gives "Speicherplatz" plus "-Prüfung ausgeschaltet".
    EXPECT_EQ(makeLocalizedString("%@ check disabled", tq::localized(QStringLiteral("Disk-Space"))),
              QStringLiteral("Speicherplatz-Prüfung ausgeschaltet"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen")) << "Qt's own texts too";
    EXPECT_EQ(defaultsTable().value(QStringLiteral("email_subject")).toString(),
              QStringLiteral("Vigilon meldet ein Laufwerksproblem (%C-Prüfung)"))
        << "the defaults registered after the translations hold German texts";
    EXPECT_EQ(status::menuIconSetNames().first(), QStringLiteral("Punkt")) << "names from the icon sets' file too";

    // Going back to the source language must take the German texts away again, Qt's own included,
    // so the same lookups now return their keys.
    EXPECT_EQ(tq::installTranslations(QLocale(QLocale::English, QLocale::UnitedStates)), QString()) << "English is the source";
    EXPECT_EQ(tq::localized(QStringLiteral("Status: Check not yet performed")), QStringLiteral("Status: Check not yet performed"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(tq::installTranslations(QLocale(QLocale::French, QLocale::France)), QString()) << "a language we do not ship";
}

// The language comes from the session's environment, as a program started there sees it.
TEST(Translations, TheProgramsSpeakTheSessionsLanguage)
{
    struct Row {
        const char *lang;
        const char *language;
        const char *status;
    };
    // LANGUAGE wins over LANG, so the second row is German in an en_US session. The C and French
    // rows fall back to the English source texts.
    for (const Row &row : {Row{"de_DE.UTF-8", "", "Status: Fehler!"}, Row{"en_US.UTF-8", "de", "Status: Fehler!"},
                           Row{"C.UTF-8", "", "Status: Error!"}, Row{"fr_FR.UTF-8", "", "Status: Error!"}}) {
        QProcess diag;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both outrank LANG, and the test main sets LC_ALL to C.UTF-8, which the child would
        // otherwise inherit in each row.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(row.lang));
        // Set even when empty, so that a value from the surrounding session has no say.
        env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(row.language));
        diag.setProcessEnvironment(env);
        diag.start(QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon-diag"),
                   {QStringLiteral("check"), QStringLiteral("smart"), QStringLiteral("--simulate"),
                    QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/failing-boot.json")});
        ASSERT_TRUE(diag.waitForFinished(60000));
        // Output that is not a JSON object leaves statusText empty, which matches none of the
        // rows.
        const QJsonObject result = QJsonDocument::fromJson(diag.readAllStandardOutput()).object();
        EXPECT_EQ(result.value(QLatin1String("statusText")).toString(), QString::fromUtf8(row.status)) << row.lang << " " << row.language;
    }
}

} // namespace
