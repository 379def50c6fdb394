// Common ground of the check tests: a virtual clock, settings of their own with the registered
// defaults and every check disabled, a simulated machine built from JSON in a folder of the
// test, the log, the history values and the dispatched problems recorded.
#pragma once

#include "core/CheckRegistry.h"
#include "checks/CheckSupport.h"
#include "core/Check.h"
#include "core/Defaults.h"
#include "disks/SmartStatus.h"
#include "disks/ZuHostInformation.h"
#include "platform/sim/SimulatedMachine.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

struct LoggedLine {
    tq::SystemLogType type;
    QString text;
};

// Stands in for the application: it counts the calls and keeps a copy of each problem, in the
// order of dispatch, for tests to compare.
struct RecordingCheckDelegate : CheckDelegate {
    int tooltips = 0;
    int saves = 0;
    std::vector<ProblemRecord> dispatched;
    void updateTooltip() override { ++tooltips; }
    void saveHistory() override { ++saves; }
    void dispatchProblem(Check &, const ProblemRecord &problem) override { dispatched.push_back(problem); }
};

// SetUp points the process-wide settings, sinks and delegate at this object, and TearDown takes
// them back, so a derived fixture that overrides either must call the base version. A test usually
// installs a machine, enables the checks it needs, moves time with advance() and then reads the
// recorded log, history and problems.
class CheckFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        // The fresh store comes before registerDefaults(), so that the defaults and the disabled
        // flags set below, such as "raid_enabled" = 0, land in this test's settings.
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath(QStringLiteral("settings.plist"))));
        registerDefaults();
        for (const QString &name : registeredCheckNames())
            setDefaultInt(name + QStringLiteral("_enabled"), 0);
        tq::setSystemLogSink([this](tq::SystemLogType type, const QString &text) {
            std::lock_guard guard(logLock_);
            log_.push_back({type, text});
        });
        // Unlike the log, history is filled without a lock, so values must arrive on the thread
        // that reads them.
        checks::setHistorySink([this](const checks::HistoryValue &value) { history.push_back(value); });
        setCheckDelegate(&delegate);
        // A pause that does nothing lets S.M.A.R.T. retries go on without waiting.
        setSmartRetryPause([] {});
    }

    void TearDown() override
    {
        // Background work gets to finish first, while the sinks, the delegate and the machine it
        // may use still exist.
        loop->settle(10);
        setSmartRetryPause(nullptr);
        setCheckDelegate(nullptr);
        checks::setHistorySink(nullptr);
        tq::setSystemLogSink(nullptr);
        // platform_ was built on *machine_, so it has to go before the machine does.
        platform_.reset();
        machine_.reset();
        ZuHostInformation::resetBootDiskCache();
        tq::SettingsStore::resetShared();
    }

    // Installs the machine described by json; relative file names are read in the test's folder.
    bool useMachine(const QByteArray &json)
    {
        // The old platform is released before the assignment below destroys the machine it refers
        // to.
        platform_.reset();
        QString error;
        machine_ = tq::sim::SimulatedMachine::fromJson(json, dir.path(), &error);
        // ASSERT_TRUE cannot be used in a function that returns bool, so the failure is recorded
        // here and the null case returns separately.
        EXPECT_TRUE(machine_) << error.toStdString();
        if (!machine_)
            return false;
        platform_ = std::make_unique<tq::ScopedPlatform>(*machine_);
        // A boot disk cached from an earlier machine would otherwise be taken for this one's.
        ZuHostInformation::resetBootDiskCache();
        return true;
    }
    // Call this only after useMachine() has returned true; the pointer is not checked.
    tq::sim::SimulatedMachine &machine() { return *machine_; }

    // Replaces a file of the same name and returns its full path. The QFile closes on return, so
    // the contents are written out by the time the caller uses the path.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return file.fileName();
    }
    void appendFile(const QString &name, const QByteArray &contents)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(contents);
    }

    // Moves virtual time on and lets background work come back to the main thread.
    void advance(double seconds)
    {
        loop->advance(seconds);
        // A fatal failure leaves only this helper; the calling test goes on, though it is marked
        // as failed.
        ASSERT_TRUE(loop->settle(30));
    }

    // Returns a copy taken under the lock, so callers can walk it while more lines are logged.
    // logged() relies on this and must not lock as well, because the mutex is not recursive.
    std::vector<LoggedLine> logLines() const
    {
        std::lock_guard guard(logLock_);
        return log_;
    }
    // The logged lines that contain text.
    std::vector<LoggedLine> logged(const QString &text) const
    {
        std::vector<LoggedLine> found;
        for (const LoggedLine &line : logLines())
            if (line.text.contains(text))
                found.push_back(line);
        return found;
    }
    void clearLog()
    {
        std::lock_guard guard(logLock_);
        log_.clear();
    }

    // The recorded values of one name, in order.
    std::vector<float> historyValues(int kind, const QString &name) const
    {
        std::vector<float> values;
        for (const checks::HistoryValue &value : history)
            if (value.kind == kind && value.name == name)
                values.push_back(value.value);
        return values;
    }

    // Joins disk, check, status and message; an absent value leaves its place empty, as in
    // "md0||DEGRADED|". The four-argument arg() fills all places at once, so a "%1" inside a value
    // stays as it is.
    static QString problemText(const ProblemRecord &problem)
    {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(problem.value(QStringLiteral("%D")).toString(), problem.value(QStringLiteral("%C")).toString(),
                 problem.value(QStringLiteral("%S")).toString(), problem.value(QStringLiteral("%F")).toString());
    }
    QStringList dispatchedProblems() const
    {
        QStringList texts;
        for (const ProblemRecord &problem : delegate.dispatched)
            texts.append(problemText(problem));
        return texts;
    }

    // Declared first, so the loop is destroyed after the other members.
    tq::ScopedVirtualLoop loop;
    QTemporaryDir dir;
    RecordingCheckDelegate delegate;
    std::vector<checks::HistoryValue> history;

private:
    // Members are destroyed in reverse order, so machine_ must stay declared before platform_.
    std::unique_ptr<tq::sim::SimulatedMachine> machine_;
    std::unique_ptr<tq::ScopedPlatform> platform_;
    mutable std::mutex logLock_;
    std::vector<LoggedLine> log_;
};

// A machine of whole disks, each with one plain partition holding one volume: disk 0 at "/",
// the others at "/Volumes/<name>". smart is the drive's "smart" object (how it answers the
// status query); "" gives a drive without S.M.A.R.T.
struct SimDisk {
    QByteArray name;
    QByteArray smart = "{}";
    // An explicit number must not equal another disk's place: number 1 on the first disk clashes
    // with a second disk left at -1.
    int number = -1; // disk number; -1: its place in the list
};

// Joins the JSON as plain text without escaping, so names must hold no quotes or backslashes.
// extra is one or more further top-level members, without a leading comma.
inline QByteArray disksMachine(const std::vector<SimDisk> &disks, const QByteArray &extra = {})
{
    QByteArray volumes, devices, tree;
    for (size_t i = 0; i < disks.size(); ++i) {
        const QByteArray n = QByteArray::number(disks[i].number >= 0 ? disks[i].number : int(i));
        const QByteArray part = "disk" + n + "s2";
        // Built from the place in the list, not the disk number: a second disk with number 5 is
        // "disk5s2" but its UUID ends in 11. The last group has its twelve digits only up to 90
        // disks (10 to 99).
        const QByteArray uuid = "40000000-0000-4000-8000-0000000000" + QByteArray::number(qulonglong(10 + i));
        const QByteArray path = i == 0 ? QByteArray("/") : "/Volumes/" + disks[i].name;
        if (i > 0) {
            volumes += ",";
            devices += ",";
            tree += ",";
        }
        volumes += R"({"name": ")" + disks[i].name + R"(", "path": ")" + path + R"(", "device": ")" + part
                   + R"(", "file_system": "hfs", "total_bytes": 1000000000000, "available_bytes": 500000000000})";
        devices += "\"" + part + R"(": {"volume_kind": "hfs", "media_leaf": true, "media_name": ")" + disks[i].name + R"(", "media_uuid": ")"
                   + uuid + R"(", "protocol": "SATA"})";
        // An empty smart has to drop the capability and answer "none" together, so that the
        // drive's properties and its replies agree.
        const QByteArray properties = disks[i].smart.isEmpty() ? QByteArray("{}") : QByteArray(R"({"SMART Capable": true})");
        const QByteArray smart = disks[i].smart.isEmpty() ? QByteArray(R"({"kind": "none"})") : disks[i].smart;
        // Three nodes per disk, drive, whole disk and partition, linked by "parents". The
        // partition repeats the name and UUID of its entry in devices, so both describe the same
        // medium.
        tree += R"({"id": "drive)" + n + R"(", "class": "IOBlockStorageDevice", "properties": )" + properties + R"(, "smart": )" + smart
                + R"(}, {"id": "disk)" + n + R"(", "class": "IOMedia", "parents": ["drive)" + n + R"("], "properties": {"BSD Name": "disk)" + n
                + R"("}}, {"id": ")" + part + R"(", "class": "IOMedia", "parents": ["disk)" + n + R"("], "properties": {"BSD Name": ")" + part
                + R"(", "UUID": ")" + uuid + R"("}})";
    }
    // The comma is added only with extra, since a trailing one would make the JSON invalid. No
    // disks gives empty lists.
    return R"({"volumes": [)" + volumes + R"(], "devices": {)" + devices + R"(}, "device_tree": [)" + tree + "]"
           + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}
