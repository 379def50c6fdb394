// The checks the monitor runs, each described once. Every list of checks in the program (the
// factory, the registered defaults, the status pane and the checks pane, the tray lines and the
// tooltip, the notification texts, the history kinds, the daily report's counts, the e-mail
// channel, `vigilon-diag check`) is built from this registry, and a check is addressed by its
// name, never by its place in a list.
//
// Each check describes itself in its own source file (SMARTCheck::describe(), ...); the table
// of those functions is checks/Registry.cpp, the one line a new check adds there.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class Check;

// One control of a check's options page, below its switch and interval. Texts are English keys
// (VG_TR_NOOP), translated where they are shown.
struct CheckOption {
    enum Kind {
        Switch,     // key: an integer 0/1
        Number,     // key: an integer in [min, max], with unit after it
        Decimal,    // key: a number in [min, max]; unitKey/unitChoices: a choice of its unit
        Choice,     // key: the index of choices
        Exclusions, // key: the list of names left out; candidates: what can be left out
        SystemLog,  // a link that opens the system log
    };
    enum Candidates { Disks, Volumes };
    Kind kind = Switch;
    const char *key = "";
    // The control's accessible name and, with ':', its row label; for Exclusions the title of
    // the editor.
    const char *label = "";
    const char *rowLabel = nullptr; // a row label other than the label
    const char *unit = nullptr;
    qint64 min = 0;
    qint64 max = 0;
    std::vector<const char *> choices = {};
    // The control is enabled only while this switch is on.
    const char *enabledBy = nullptr;
    // A change sets the check's schedules up anew.
    bool reschedules = false;
    const char *unitKey = nullptr;
    const char *unitLabel = nullptr; // the accessible name of the unit's choice
    std::vector<const char *> unitChoices = {};
    Candidates candidates = Disks;
};

// A kind of history values: the number stored in the database (never changes once used), the
// name diagnostics print, and the title of the history pane's menu.
struct HistoryKindDescription {
    int number;
    const char *enumName;
    const char *title;
};

// A run counter of the daily report: its setting and the report's line ("%li" the count).
struct CheckCounter {
    const char *key;
    const char *reportLine;
};

// An editable message template of the texts sheet.
struct CheckText {
    const char *key;
    const char *title;
};

// One selection of `vigilon-diag check NAME`.
struct DiagRun {
    const char *name;
    std::vector<const char *> enabledKeys = {}; // switched on besides "<check>_enabled"
    double runFor = 0.1;                   // virtual seconds after the set-up
    void (*prepare)() = nullptr;           // settings of a single run, after the check is made
    // A run that goes on after runFor: polled every pollSeconds (waiting for real on this
    // computer) while it says it is still working, and then named under busyKey if it still is.
    bool (*stillWorking)(const Check &) = nullptr;
    double pollSeconds = 0;
    const char *busyKey = nullptr;
    const char *about = nullptr; // what a run does, in the usage text, where the name does not say
};

struct CheckDescription {
    const char *name = "";          // "smart": the settings prefix, the help page help_<name>.html
    const char *className = "";     // "SMARTCheck"
    const char *printableName = ""; // "S.M.A.R.T." (a translation key)
    bool enabled = false;           // "<name>_enabled" by default
    qint64 intervalMinutes = 10;    // "<name>_interval" by default
    const char *intervalLabel = "Check every:";
    // The check's own settings with their defaults (beyond the switches every check has).
    QVariantMap (*defaults)() = nullptr;
    // Settings that set the check's schedules up anew besides "<name>_interval".
    std::vector<const char *> scheduleKeys;
    std::vector<CheckOption> options;
    bool diskTools = false; // its page in the window offers the disk tools
    std::vector<HistoryKindDescription> historyKinds;
    std::vector<CheckCounter> counters;
    std::vector<CheckText> texts;
    // The first is the check's own name; more for parts of the check that run on their own.
    std::vector<DiagRun> diagRuns;
    std::unique_ptr<Check> (*make)() = nullptr;

    QString settingsKey(const char *suffix) const { return QString::fromLatin1(name) + QLatin1String(suffix); }
};

// In the order of the window's pages and the tray's lines.
const std::vector<CheckDescription> &checkRegistry();
const CheckDescription *checkDescription(const QString &name);
const CheckDescription *checkDescriptionOfClass(const QString &className);
QStringList registeredCheckNames();
// Every registered check, constructed and scheduled.
std::vector<std::unique_ptr<Check>> makeRegisteredChecks();

// The history kinds of all checks, and one by its number (nullptr: none).
std::vector<HistoryKindDescription> registeredHistoryKinds();
const HistoryKindDescription *historyKindDescription(int number);
// One more than the highest kind number.
int historyKindCount();

// Tests: another registry in place of the program's for the life of this object (the defaults
// are registered anew by the test; objects built before keep what they read).
class ScopedCheckRegistry {
public:
    explicit ScopedCheckRegistry(std::vector<CheckDescription> descriptions);
    ~ScopedCheckRegistry();
    ScopedCheckRegistry(const ScopedCheckRegistry &) = delete;
    ScopedCheckRegistry &operator=(const ScopedCheckRegistry &) = delete;

private:
    std::vector<CheckDescription> descriptions_;
    const std::vector<CheckDescription> *previous_;
};
