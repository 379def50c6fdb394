// vigilon-diag check NAME [--simulate FILE]: one run of a check, on a simulated machine or on this
// computer, in virtual time, with settings of its own (the registered defaults, changed by --set)
// and without the user's history; prints the status, the five texts, the problems and the history
// values. On this computer the programs and devices are real: a self-test really runs on the
// drives, and its polls are real-time pauses apart.
#include "app/diag/Diag.h"

#include "checks/CheckSupport.h"
#include "checks/DiskSpaceCheck.h"
#include "checks/IOErrorCheck.h"
#include "checks/RAIDCheck.h"
#include "checks/SMARTCheck.h"
#include "core/Defaults.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/sim/SimulatedMachine.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

namespace {

const char *const kUsage =
    "NAME [--simulate FILE] [--set KEY=JSON]...  one run of a check, on the simulated machine FILE describes or on "
    "this computer (a self-test really runs): status, texts, problems, history values. NAME: diskspace, ioerror (the "
    "whole log file is read), raid, smart (the boot-disk and other-disks runs), smart-selftest (the scheduled "
    "self-test until its set ends), smart-attributes (one attribute collection)";

struct Selection {
    const char *name;
    const char *enabledKeys; // switched on, separated by blanks
    double runFor;           // virtual seconds after the set-up
};

const Selection kSelections[] = {
    {"diskspace", "diskspace_enabled", 0.1},
    {"ioerror", "ioerror_enabled", 0.1},
    {"raid", "raid_enabled", 0.1},
    {"smart", "smart_enabled", 0.1},
    {"smart-selftest", "smart_enabled smart_selftest_enabled", SMARTCheck::kFirstSelftestRunDelay},
    {"smart-attributes", "smart_enabled smart_attribute_enabled", SMARTCheck::kFirstAttributeRunDelay},
};

// "--set KEY=JSON": a number, true/false, a text in quotes, a list or an object.
bool applySetting(const QString &assignment, QString *error)
{
    const qsizetype eq = assignment.indexOf(u'=');
    if (eq <= 0) {
        *error = QStringLiteral("--set wants KEY=JSON, not '%1'").arg(assignment);
        return false;
    }
    const QString key = assignment.left(eq);
    const QByteArray json = "[" + assignment.mid(eq + 1).toUtf8() + "]";
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        *error = QStringLiteral("--set %1: the value is not JSON (texts go in double quotes)").arg(key);
        return false;
    }
    const QJsonValue value = document.array().first();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            setDefaultInt(key, qint64(number));
        else
            setDefaultObject(key, number);
    } else if (value.isBool()) {
        setDefaultInt(key, value.toBool() ? 1 : 0);
    } else {
        setDefaultObject(key, value.toVariant());
    }
    return true;
}

QJsonObject problemJson(const ProblemRecord &problem)
{
    QJsonObject o;
    for (const char *key : {"%D", "%C", "%S", "%F"})
        o.insert(QLatin1String(key), problem.value(QLatin1String(key)).toString());
    return o;
}

int runCheck(const QStringList &arguments)
{
    QStringList args = arguments;
    if (args.isEmpty())
        return diagError(QStringLiteral("check: give NAME [--simulate FILE]"));
    const QString name = args.takeFirst();
    const Selection *selection = nullptr;
    for (const Selection &s : kSelections)
        if (name == QLatin1String(s.name))
            selection = &s;
    if (!selection)
        return diagError(QStringLiteral("check: unknown check '%1'").arg(name));

    QString machinePath;
    QStringList assignments;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if ((option == u"--simulate" || option == u"--set") && args.isEmpty())
            return diagError(QStringLiteral("check: %1 needs a value").arg(option));
        if (option == u"--simulate")
            machinePath = args.takeFirst();
        else if (option == u"--set")
            assignments.append(args.takeFirst());
        else
            return diagError(QStringLiteral("check: unexpected argument '%1'").arg(option));
    }
    const bool simulated = !machinePath.isEmpty();
    QString error;
    std::unique_ptr<tq::sim::SimulatedMachine> simulation;
    std::unique_ptr<tq::LinuxMachine> computer;
    if (simulated) {
        simulation = tq::sim::SimulatedMachine::load(machinePath, &error);
        if (!simulation)
            return diagError(error);
    } else {
        computer = std::make_unique<tq::LinuxMachine>();
    }

    // Settings and history of this run only: the user's files stay untouched.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return diagError(QStringLiteral("check: cannot create a temporary folder"));
    tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(scratch.filePath(QStringLiteral("settings.plist"))));
    // Whichever way the run ends, the store goes before its folder does (its writer would find
    // the folder gone).
    struct DropStore {
        ~DropStore() { tq::SettingsStore::resetShared(); }
    } dropStore;
    registerDefaults();
    for (const char *check : {"smart", "ioerror", "raid", "diskspace"}) {
        setDefaultInt(QString::fromLatin1(check) + QStringLiteral("_enabled"), 0);
        setDefaultInt(QString::fromLatin1(check) + QStringLiteral("_laststatus"), 0);
    }
    for (const char *key : {"smart_selftest_enabled", "smart_attribute_enabled"})
        setDefaultInt(QString::fromLatin1(key), 0);
    for (const QString &key : QString::fromLatin1(selection->enabledKeys).split(u' '))
        setDefaultInt(key, 1);
    for (const QString &assignment : std::as_const(assignments))
        if (!applySetting(assignment, &error))
            return diagError(QStringLiteral("check: ") + error);

    QJsonArray history;
    checks::setHistorySink([&history](const checks::HistoryValue &value) {
        QJsonObject o{{"kind", value.kind}, {"name", value.name}, {"value", double(value.value)}};
        if (!value.diskname.isEmpty())
            o.insert("disk", value.diskname);
        history.append(o);
    });

    int exitStatus = 0;
    {
        tq::ScopedVirtualLoop loop(QDateTime::currentDateTimeUtc());
        tq::ScopedPlatform platform(simulation ? static_cast<tq::Platform &>(*simulation) : *computer);
        if (simulation)
            simulation->startEvents();

        std::unique_ptr<Check> check;
        SMARTCheck *smart = nullptr;
        if (name == u"diskspace") {
            check = makeCheck<DiskSpaceCheck>();
        } else if (name == u"ioerror") {
            check = makeCheck<IOErrorCheck>();
            // The whole log, not what comes after the start: the file from its first byte, the
            // journal from its beginning.
            setDefaultInt(QStringLiteral("IOErrorCheckLastCheckFilesize"), 0);
            setDefaultString(QStringLiteral("IOErrorCheckLastCheckCursor"), tq::SystemLog::kJournalBeginning);
        } else if (name == u"raid") {
            check = makeCheck<RAIDCheck>();
        } else {
            auto s = makeCheck<SMARTCheck>();
            smart = s.get();
            check = std::move(s);
        }

        loop->advance(selection->runFor);
        if (!loop->settle(120))
            exitStatus = diagError(QStringLiteral("check: background work did not finish"));
        if (name == u"smart-selftest") {
            // Polls every 30 seconds until the set has ended, for at most two hours.
            // On this computer the drives test in real time: each poll waits for real.
            for (int poll = 0; poll < 240 && smart->selftestInProgress(); ++poll) {
                if (!simulated)
                    QThread::sleep(static_cast<unsigned long>(SMARTCheck::kSelftestPollInterval));
                loop->advance(SMARTCheck::kSelftestPollInterval);
                loop->settle(120);
            }
        }

        QJsonArray problems;
        for (const ProblemRecord &problem : check->problems())
            problems.append(problemJson(problem));
        QJsonObject result{{"check", name},
                           {"status", check->status()},
                           {"statusText", check->statusText()},
                           {"lastcheckText", check->lastcheckText()},
                           {"resultText", check->resultText()},
                           {"detailText", check->detailText()},
                           {"tooltipText", check->tooltipText()},
                           {"problems", problems},
                           {"history", history}};
        if (smart && smart->selftestInProgress())
            result.insert("selftestInProgress", true);
        check.reset();
        loop->settle(10);
        printJson(QJsonDocument(result));
    }
    checks::setHistorySink(nullptr);
    return exitStatus;
}

const DiagRegistration registerCheck({"check", kUsage, runCheck});

} // namespace
