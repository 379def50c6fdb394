// vigilon-diag check NAME [--simulate FILE]: one run of a check, on a simulated machine or on this
// computer, in virtual time, with settings of its own (the registered defaults, changed by --set)
// and without the user's history; prints the status, the five texts, the problems and the history
// values. On this computer the programs and devices are real: a self-test really runs on the
// drives, and its polls are real-time pauses apart.
#include "app/diag/Diag.h"

#include "checks/CheckSupport.h"
#include "core/Check.h"
#include "core/CheckRegistry.h"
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

// "NAME [--simulate FILE] ... NAME: diskspace, ioerror, ...", the names from the registry.
QString usage()
{
    QStringList names;
    for (const CheckDescription &check : checkRegistry())
        for (const DiagRun &run : check.diagRuns)
            names.append(run.about ? QStringLiteral("%1 (%2)").arg(QLatin1String(run.name), QLatin1String(run.about))
                                   : QString::fromLatin1(run.name));
    names.sort();
    return QStringLiteral("NAME [--simulate FILE] [--set KEY=JSON]...  one run of a check, on the simulated machine FILE describes "
                          "or on this computer (a self-test really runs): status, texts, problems, history values. NAME: ")
        + names.join(QStringLiteral(", "));
}

struct Selection {
    const CheckDescription *check = nullptr;
    const DiagRun *run = nullptr;
};

Selection findSelection(const QString &name)
{
    for (const CheckDescription &check : checkRegistry())
        for (const DiagRun &run : check.diagRuns)
            if (name == QLatin1String(run.name))
                return {&check, &run};
    return {};
}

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
    const Selection selection = findSelection(name);
    if (!selection.run)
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
    // Every check and every part of one that runs on its own off, then the one selected on.
    for (const CheckDescription &check : checkRegistry()) {
        setDefaultInt(check.settingsKey("_enabled"), 0);
        setDefaultInt(check.settingsKey("_laststatus"), 0);
        for (const DiagRun &run : check.diagRuns)
            for (const char *key : run.enabledKeys)
                setDefaultInt(QString::fromLatin1(key), 0);
    }
    setDefaultInt(selection.check->settingsKey("_enabled"), 1);
    for (const char *key : selection.run->enabledKeys)
        setDefaultInt(QString::fromLatin1(key), 1);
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

        std::unique_ptr<Check> check = selection.check->make();
        if (selection.run->prepare)
            selection.run->prepare();

        loop->advance(selection.run->runFor);
        if (!loop->settle(120))
            exitStatus = diagError(QStringLiteral("check: background work did not finish"));
        const auto stillWorking = [&] { return selection.run->stillWorking && selection.run->stillWorking(*check); };
        // Polled until the work has ended, for at most 240 polls. On this computer the drives
        // work in real time (a self-test): each poll waits for real.
        for (int poll = 0; poll < 240 && stillWorking(); ++poll) {
            if (!simulated)
                QThread::sleep(static_cast<unsigned long>(selection.run->pollSeconds));
            loop->advance(selection.run->pollSeconds);
            loop->settle(120);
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
        if (stillWorking() && selection.run->busyKey)
            result.insert(QLatin1String(selection.run->busyKey), true);
        check.reset();
        loop->settle(10);
        printJson(QJsonDocument(result));
    }
    checks::setHistorySink(nullptr);
    return exitStatus;
}

const QByteArray kUsage = usage().toUtf8();
const DiagRegistration registerCheck({"check", kUsage.constData(), runCheck});

} // namespace
