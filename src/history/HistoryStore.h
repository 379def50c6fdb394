// The history database: every value a check measured, with the kind of check, a name and the
// moment it was recorded. Entries are added on the main thread as checks finish, written in one
// transaction by saveAction(), thinned out by age in purgeEntries(), and read back by the plot,
// the threshold editor, the summaries and the daily report.
//
// Files, in the support folder: "Vigilon.storedata2" (an SQLite database), its backup
// "Vigilon.storedata2.bak" (taken at every successful open), and a damaged database set aside as
// "Vigilon.storedata2.damaged". docs/history.md describes the layout.
#pragma once

#include "history/CheckKinds.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One recorded value. The name is not repeated in each entry: every fetch is for one kind and
// name, and a plot of months of values stays a compact array.
struct HistoryEntry {
    int kind = 0;
    float value = 0;
    qint64 timeMs = 0; // milliseconds since 1970-01-01 00:00 UTC

    QDateTime time() const { return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC); }
};

class HistoryStore {
public:
    enum class Mode {
        ReadWrite, // the application's store: folder checks, integrity check, recovery, backup
        ReadOnly,  // looking at a store another process owns: nothing is created, repaired or copied
    };

    // Opens the store in folder (created when missing). Whether it worked: isOpen().
    explicit HistoryStore(const QString &folder, Mode mode = Mode::ReadWrite);
    ~HistoryStore(); // saves what is pending
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // The application's store in tq::supportDirectory(), opened on first use; nullptr when it
    // could not be opened or created (the application then runs without history). It lives
    // until the process ends; applicationShouldTerminate() saves what is pending.
    static HistoryStore *shared();
    // Tests: saves and closes the shared store; the next shared() opens it again.
    static void resetShared();

    bool isOpen() const;
    QString folder() const;
    QString databasePath() const;

    // Records a value measured now. Kinds 5 and 6 with a disk name also have their thresholds
    // evaluated. The entry is written by the next saveAction(). A new name joins "%i_names" of
    // its kind at that saveAction(), which writes the settings before the entries. Main thread.
    void addEntry(int kind, const QString &name, float value, const QString &diskname = {});
    // The names of a kind: "%i_names" and those added since the last save. Main thread.
    QStringList names(int kind) const;

    // The entries of a kind and name whose time lies in [minDate, maxDate], oldest first,
    // entries not yet saved included. Empty when nothing matches or reading fails.
    std::vector<HistoryEntry> fetchEntries(int kind, const QString &name, const QDateTime &minDate, const QDateTime &maxDate);
    // The newest entry of a kind and name not older than 24 hours, or none.
    std::optional<HistoryEntry> fetchLastEntry(int kind, const QString &name);
    // The newest `limit` entries of a kind and name, newest first, whatever their age.
    std::vector<HistoryEntry> fetchNewestEntries(int kind, const QString &name, int limit);
    // The number of saved entries per kind (index = kind).
    std::vector<qint64> entryCounts();

    struct PurgeCounts {
        int compressed = 0;
        int erased = 0;
    };
    // Keeps, of entries older than "compress_database_entries_olderthan" days, only the earliest
    // of each local calendar day, kind and name; erases those older than
    // "erase_database_entries_olderthan" days; once a week drops names without entries from
    // "5_names" and "6_names"; gives the pages freed back to the file system.
    PurgeCounts purgeEntries();
    // purgeEntries() firstDelaySeconds from now and then once a day, for as long as the store
    // lives (a monitor that is never restarted is purged as well).
    void startMaintenance(double firstDelaySeconds);

    // Writes the pending entries in one transaction. When writing fails the entries stay
    // pending for the next save (up to a limit) and false is returned.
    bool saveAction();
    int pendingCount() const;

    // The save before the application quits. Always allows quitting.
    bool applicationShouldTerminate();

    struct Impl; // HistoryStoreImpl.h

private:
    std::unique_ptr<Impl> d;
};
