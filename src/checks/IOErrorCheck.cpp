/*
 * Searches the system log for I/O errors of the mounted disks and raises one problem per affected
 * disk. A run reads what was added since a stored mark, a file position or a journal cursor;
 * makeScan supplies disks and rules, and ioErrorCheck puts the counts into the disk list that
 * check reports from. Between runs a follower reacts to log changes: after a short delay
 * newErrorLines looks at the new part, using a mark of its own, and a run starts if it finds
 * errors. Construction and waking move both marks to the end of a readable log.
 */
#include "checks/IOErrorCheck.h"

#include "checks/CheckSupport.h"
#include "checks/parsers/IoErrorRules.h"
#include "checks/parsers/LogScan.h"
#include "core/Readings.h"
#include "history/CheckKinds.h"
#include "platform/Platform.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <cstring>

namespace {

// With a journal this is no position but a flag: a negative value makes scanJournal skip to the
// end, 0 lets it go on from the cursor.
const QString kPositionKey = QStringLiteral("IOErrorCheckLastCheckFilesize");
// The journal has no byte positions; its cursor takes their place.
const QString kCursorKey = QStringLiteral("IOErrorCheckLastCheckCursor");
// Put into a disk's record only when the run found errors on it; a missing count reads as 0.
const QString kCountKey = QStringLiteral("DiskIOErrorCount");
const QString kLineKey = QStringLiteral("DiskIOErrorLogline");
const QString kFollowKey = QStringLiteral("ioerror_follow_log");
// From the first change of a burst to the look at it: a thousand lines are one look.
constexpr double kSettleSeconds = 1.0;
// A larger growth between two looks is not read by the follower: a run reads it.
constexpr qint64 kLargestLook = qint64(8) << 20;

parsers::SystemLogDialect logDialect()
{
    return checks::machineConventions() == checks::MachineConventions::Mac ? parsers::SystemLogDialect::Simulated
                                                                             : parsers::SystemLogDialect::Linux;
}

} // namespace

// The disks of one run as the rules see them, and the rules' settings.
struct IOErrorCheck::Scan {
    // Same order and length as the DiskList it was made from, since ioErrorCheck matches the two
    // by index.
    QList<parsers::IoErrorDisk> disks;
    parsers::IoErrorRuleContext context;
    parsers::SystemLogDialect dialect = parsers::SystemLogDialect::Linux;

    void apply(const parsers::IoErrorLine &line) { parsers::applyIoErrorLine(line, disks, context); }
};

IOErrorCheck::IOErrorCheck(QObject *parent) : Check(QStringLiteral("IOErrorCheck"), parent)
{
    volumeMounts_.clear();
    // The marks are set before the following starts, so the first look knows where to begin. The
    // callbacks below hold this object, which is why the destructor has to end them.
    resetCheckTime();
    events_ = &tq::platform().events();
    mountToken_ = events_->onVolumeMounted([this](const tq::VolumeMountEvent &event) { deviceDidMount(event); });
    wakeToken_ = events_->onDidWake([this] { receiveWakeNote(); });
    updateFollowing();
}

IOErrorCheck::~IOErrorCheck()
{
    // The follower goes first, so that no log change reaches an object being destroyed. The events
    // object may be gone already at this point, and then there is nothing to unsubscribe from.
    follow_.reset();
    if (!tq::Events::alive(events_))
        return;
    events_->unsubscribe(mountToken_);
    events_->unsubscribe(wakeToken_);
}

void IOErrorCheck::resetCheckTime()
{
    // Sets the stored mark of the runs and the follower's own mark to the same place, so that
    // earlier lines are neither counted nor looked at.
    tq::SystemLog &log = tq::platform().systemLog();
    if (log.kind() == tq::SystemLog::Kind::Journal) {
        peekCursor_ = log.currentCursor();
        setDefaultString(kCursorKey, peekCursor_);
        setDefaultInt(kPositionKey, 0);
    } else {
        // Stays 0 when the log cannot be read or opened; a run that can read it later then starts
        // at its first byte.
        qint64 size = 0;
        int error = 0;
        if (log.isReadable())
            if (auto file = log.open(&error))
                size = file->size();
        setDefaultInt(kPositionKey, size);
        peekPosition_ = size;
    }
    tq_defaults_synchronize();
}

void IOErrorCheck::updateFollowing()
{
    // Following needs both the check and its own setting switched on. Repeated calls do no harm:
    // nothing happens when the state already fits.
    const bool wanted = defaultInt(kFollowKey) != 0 && defaultInt(QStringLiteral("ioerror_enabled")) != 0;
    if (wanted == following())
        return;
    // A change either way drops a look that is still pending.
    settle_.invalidate();
    if (!wanted) {
        follow_.reset();
        return;
    }
    follow_ = tq::platform().systemLog().follow([this] { logGrew(); });
    if (follow_)
        tq_log_level(kLogNotice, "I/O-Error check: following %@ as it grows.", tq::platform().systemLog().path());
}

void IOErrorCheck::checkIntervalChanged()
{
    Check::checkIntervalChanged();
    updateFollowing();
}

void IOErrorCheck::logGrew()
{
    // The check was switched off while the follower still ran; updateFollowing finds it no longer
    // wanted and ends it.
    if (defaultInt(QStringLiteral("ioerror_enabled")) == 0) {
        updateFollowing();
        return;
    }
    // A look is already due and will cover this change too. With changes at 0, 0.2 and 0.7
    // seconds, only the first starts the timer, and the one look comes after about 1 second.
    if (settle_.isValid())
        return;
    settle_ = tq::Timer(kSettleSeconds, 0, [this] {
        // Cleared before the look, so that a change from here on can start the next timer.
        settle_.invalidate();
        if (newErrorLines()) {
            tq_log_level(kLogInfo, "I/O-Error check: new I/O-error lines in the system log; checking now.");
            performCheck({{QStringLiteral("logFollow"), true}});
        }
    });
}

// Decides whether a run is worthwhile, with the same disks and rules as a run but without moving
// the stored mark. The run that follows therefore reads the same lines again, and the counting and
// reporting happen there alone.
bool IOErrorCheck::newErrorLines()
{
    tq::SystemLog &log = tq::platform().systemLog();
    if (!log.isReadable())
        return false;
    const DiskList disks = ZuHostInformation::mountedHarddisks(true).value_or(DiskList());
    Scan scan = makeScan(disks);
    if (log.kind() == tq::SystemLog::Kind::Journal) {
        const tq::SystemLogChunk chunk = log.readAfter(peekCursor_);
        // The cursor is kept on an error, so the next look asks for the same entries again.
        if (chunk.error != 0)
            return false;
        if (!chunk.cursor.isEmpty())
            peekCursor_ = chunk.cursor;
        parsers::scanLogBuffer(chunk.text, scan.dialect, [&](const parsers::IoErrorLine &line) { scan.apply(line); },
                               parsers::LogScanLimits().maxLineBytes);
    } else {
        int error = 0;
        std::unique_ptr<tq::SystemLogFile> file = log.open(&error);
        if (!file)
            return false;
        const qint64 size = file->size();
        // A log that shrank was rotated or truncated: looked at from its first byte.
        const qint64 start = size < peekPosition_ ? 0 : peekPosition_;
        // Moved on before the scan, so a range is looked at once, whatever comes of it. Example:
        // mark 1000 and size 1500 look at bytes 1000 to 1500; with size 300, at bytes 0 to 300.
        peekPosition_ = size;
        if (size == start)
            return false;
        // Saying yes unread costs at most a run that finds nothing. The limit is 8 << 20, or
        // 8388608 bytes.
        if (size - start > kLargestLook)
            return true;
        parsers::scanLogRange(parsers::systemLogReader(*file), start, size, scan.dialect,
                              [&](const parsers::IoErrorLine &line) { scan.apply(line); });
    }
    for (const parsers::IoErrorDisk &disk : std::as_const(scan.disks))
        if (disk.errorCount > 0)
            return true;
    return false;
}

// What was logged up to the wake notice is passed over, by the runs as well as by the follower.
void IOErrorCheck::receiveWakeNote() { resetCheckTime(); }

void IOErrorCheck::deviceDidMount(const tq::VolumeMountEvent &event)
{
    // Time Machine's local snapshots and volumes in the system's temporary folders are mounted in
    // the background; their mount times are not passed to the rules.
    if (event.path.contains(QLatin1String("com.apple.TimeMachine.localsnapshots")) || event.path.contains(QLatin1String("/private/var/folders/"))
        || event.name.contains(QLatin1String("@snap-")))
        return;
    QString device = bsdPathForVolume(event.name);
    // When the name leads to no device, the folder name under /Volumes is the second try. The path
    // is copied, as remove changes a string in place.
    if (device.isEmpty())
        device = bsdPathForVolume(QString(event.path).remove(QStringLiteral("/Volumes/")));
    if (device.isEmpty())
        return;
    // The key is the bare disk number: "/dev/rdisk4" leaves "4". makeScan hands the times to the
    // rules, and check clears them after its scan.
    volumeMounts_.insert(intValueOf(device.remove(QStringLiteral("/dev/rdisk"))), tq::tq_now());
}

IOErrorCheck::Scan IOErrorCheck::makeScan(const DiskList &disks) const
{
    Scan scan;
    scan.dialect = logDialect();
    for (const DiskRecord &record : std::as_const(disks))
        scan.disks.append({record.value(kDiskNumberKey).toInt(), record.value(kDiskNameKey).toString(), 0, QString()});
    scan.context.excludeEnabled = defaultInt(QStringLiteral("ioerror_exclude")) != 0;
    scan.context.excludeList = checks::stringList(defaultArray(QStringLiteral("ioerror_exclude_list")));
    scan.context.volumeMounts = volumeMounts_;
    // Traditional syslog time stamps carry no year, so the rules are given the current one.
    scan.context.currentYear = tq::tq_now().toLocalTime().date().year();
    // Linux names disks in its log by kernel names such as sda, while the list above goes by
    // number; the rules can translate through this.
    scan.context.diskForKernelName = [](const QString &name) { return tq::platform().diskNames().diskNumberForKernelName(name); };
    return scan;
}

int IOErrorCheck::ioErrorCheck(DiskList &disks)
{
    Scan scan = makeScan(disks);
    const int code = tq::platform().systemLog().kind() == tq::SystemLog::Kind::Journal ? scanJournal(scan) : scanFile(scan);

    for (qsizetype i = 0; i < disks.size(); ++i) {
        // The same index is the same disk in both lists. With counts of 0 and 2, only the second
        // record gets the two keys. This also runs after a failed scan, but check then returns
        // before it uses the records.
        const parsers::IoErrorDisk &disk = scan.disks.at(i);
        if (disk.errorCount == 0)
            continue;
        disks[i].insert(kCountKey, disk.errorCount);
        disks[i].insert(kLineKey, disk.lastLine);
    }
    return code;
}

int IOErrorCheck::scanFile(Scan &scan)
{
    int error = 0;
    std::unique_ptr<tq::SystemLogFile> file = tq::platform().systemLog().open(&error);
    if (!file) {
        tq_log_level(kLogError, "Warning: could not open the system logfile for checking for I/O-Errors. Errno: %i", error);
        return kScanCannotOpen;
    }
    // Taken once and used both as the end of the range and as the new mark, so lines written
    // during the scan are left for the next run.
    const qint64 size = file->size();
    const qint64 stored = defaultInt(kPositionKey);
    // A negative mark asks for a fresh start: the lines already there are skipped, and the next
    // run reads from this size on.
    if (stored < 0) {
        setDefaultInt(kPositionKey, size);
        tq_defaults_synchronize();
        return kScanOK;
    }
    if (size == 0 || size == stored)
        return kScanOK;
    // A log that shrank was rotated or truncated: it is read again from its first byte.
    const qint64 start = size < stored ? 0 : stored;
    // Mark 1000 and size 1500 give 500 bytes from 1000 on; size 300 gives 300 bytes from 0. A run
    // without errors shows the number in its detail text.
    parsedBytes_ = size - start;

    // The range is read in chunks (LogScan.h); lines are handed out only once all of it was
    // read, as with one buffer of the whole range (and, on the simulated machine, found to be
    // UTF-8).
    bool readError = false;
    const parsers::LogRangeReader fileReader = parsers::systemLogReader(*file);
    // Wraps the file's reader only to remember whether a read returned a negative number, which
    // the message about a failed scan then states.
    const parsers::LogRangeReader reader = [&](qint64 offset, char *buffer, qint64 length) {
        const qint64 n = fileReader(offset, buffer, length);
        readError = readError || n < 0;
        return n;
    };
    const parsers::LogScanResult result =
        parsers::scanLogRange(reader, start, size, scan.dialect, [&](const parsers::IoErrorLine &line) { scan.apply(line); });
    // The position moves on whether or not the read succeeded: a range that cannot be read is
    // not tried again.
    setDefaultInt(kPositionKey, size);
    if (result.outcome == parsers::LogScanOutcome::ReadFailed) {
        tq_log_level(kLogError, "Warning: skipping I/O-Error check: actual read for I/O-Error check failed %i %li %li %li!", readError ? 1 : 0,
                     long(start), long(size), long(size - start));
        return kScanReadFailed;
    }
    return kScanOK; // on the simulated machine a range that is not UTF-8 is not examined
}

int IOErrorCheck::scanJournal(Scan &scan)
{
    tq::SystemLog &log = tq::platform().systemLog();
    // The same fresh start as in scanFile, with the cursor as the mark. The flag goes back to 0,
    // or the next run would skip its entries as well.
    if (defaultInt(kPositionKey) < 0) {
        setDefaultString(kCursorKey, log.currentCursor());
        setDefaultInt(kPositionKey, 0);
        tq_defaults_synchronize();
        return kScanOK;
    }
    const tq::SystemLogChunk chunk = log.readAfter(defaultString(kCursorKey));
    // Unlike after a failed read of the file, the mark stays where it is, so the next run asks for
    // the same entries again.
    if (chunk.error != 0) {
        tq_log_level(kLogError, "Warning: could not open the system logfile for checking for I/O-Errors. Errno: %i", chunk.error);
        return kScanCannotOpen;
    }
    // An empty cursor is not stored, as it would wipe out the place to go on from.
    if (!chunk.cursor.isEmpty())
        setDefaultString(kCursorKey, chunk.cursor);
    parsedBytes_ = chunk.text.size();
    if (!chunk.text.isEmpty())
        parsers::scanLogBuffer(chunk.text, scan.dialect, [&](const parsers::IoErrorLine &line) { scan.apply(line); },
                               parsers::LogScanLimits().maxLineBytes);
    return kScanOK;
}

void IOErrorCheck::check(const CheckTrigger &)
{
    // Settings changed since the last run take effect on the follower here at the latest.
    updateFollowing();
    tq::SystemLog &log = tq::platform().systemLog();
    // Status, texts and the run counter stay as the last run left them, since a log can be missing
    // for a moment during rotation.
    if (!log.exists()) {
        tq_log_level(kLogError,
                     "I/O-Error check: I/O-error check skipped because the system log-file does not exist. If this occurs sporadically it is normal due to logfile rotation, if this occurs frequently or permanently there must be something wrong.");
        return;
    }
    const double started = tq::mainLoop().secondsSinceStart();
    setCheckTime(0);
    // Reset here because a scan can return before it sets the number, and the result text would
    // then show that of an earlier run.
    parsedBytes_ = 0;
    DiskList disks = ZuHostInformation::mountedHarddisks(true).value_or(DiskList());

    // The scan is not reached on this path, so the stored mark does not move and a later run with
    // access goes on from it.
    if (!log.isReadable()) {
        // The reason, and where the machine knows it, how to get access.
        const QString hint = log.accessHint();
        setStatusWithImage(kStatusWarning);
        setResultText(tq::localized(QStringLiteral("I/O-Error check only works under admin accounts")));
        const QString detail = tq::localized(QStringLiteral("Error: not an admin account"));
        setDetailText(hint.isEmpty() ? detail : detail + u'\n' + hint);
        setLastcheckText(lastCheckTextNow());
        if (hint.isEmpty())
            tq_log_level(kLogError, "I/O-Error check: Warning! Can't perform I/O-error check because Vigilon is run by a non-admin user.");
        else
            tq_log_level(kLogError, "I/O-Error check: Warning! Can't perform I/O-error check because Vigilon is run by a non-admin user. %@",
                         hint);
        volumeMounts_.clear();
        checks::incrementCounter(QStringLiteral("ioerror_count"));
        return;
    }

    const int code = ioErrorCheck(disks);
    // The mount times have served this scan; the next run gets only those that come in from now
    // on.
    volumeMounts_.clear();
    setCheckTime(tq::mainLoop().secondsSinceStart() - started);
    setLastcheckText(lastCheckTextNow());
    // Removes the text of an earlier run before the branches below set their own.
    setDetailText(QString());

    if (code != kScanOK) {
        setStatusWithImage(kStatusWarning);
        setResultText(tq::localized(QStringLiteral("I/O-Error check was not able to read the system logfile.")));
        setDetailText(makeLocalizedString("Error: %i", code));
        tq_log_level(kLogError, "I/O-Error check: Warning! Was not able to read the system logfile: error %i", code);
        checks::incrementCounter(QStringLiteral("ioerror_count"));
        return;
    }

    // The counts since the start, per disk: a disk checked without errors has a real 0.
    readings::update([&disks](readings::Board &board) {
        // Marks the counts as read even when all are 0. The counts are added up because a run
        // delivers just those of its own range of the log.
        board.ioErrorsRead = true;
        for (const DiskRecord &record : std::as_const(disks))
            board.ioErrors[checks::diskPathText(record.value(kDiskNumberKey).toInt())] += record.value(kCountKey).toInt();
    });

    // Example: 2 and 3 errors on two of four disks give a total of 5, disksWithErrors 2 and
    // diskCount 4, shown as 5 problems on 2 of 4 disks.
    int total = 0;
    int disksWithErrors = 0;
    QString details;
    for (const DiskRecord &record : std::as_const(disks)) {
        const int count = record.value(kCountKey).toInt();
        if (count == 0)
            continue;
        const int number = record.value(kDiskNumberKey).toInt();
        const QString name = record.value(kDiskNameKey).toString();
        const QString path = checks::diskPathText(number);
        details += makeString("I/O Error found on disk: %@ Name: %@ Errors: %i\n", path, name, count);
        total += count;
        ++disksWithErrors;
        // One problem per disk, not per log line. The count goes into %S and the stored log line
        // into %F, which the notification text shows along with %D.
        addProblem({{QStringLiteral("%D"), makeString("%@ (%@)", name, path)},
                    {QStringLiteral("%C"), QStringLiteral("I/O-Error")},
                    {QStringLiteral("%S"), makeString("Errorcount: %i", count)},
                    {QStringLiteral("%F"), record.value(kLineKey).toString()}});
    }
    const int diskCount = int(disks.size());
    if (total > 0) {
        setDetailText(details);
        setStatusWithImage(kStatusError);
        setResultText(makeLocalizedString("I/O-Error check found %i problems on %i of %i checked disk(s)!", total, disksWithErrors, diskCount));
        setTooltipText(makeLocalizedString("I/O Error check (%@): ERROR: found I/O Errors on %i disk(s)", checks::shortTimeNow(), disksWithErrors));
        tq_log_level(kLogError, "I/O-Error check: ERROR! - Found %i problems on %i of %li checked disk(s): %@ ", total, disksWithErrors,
                     long(diskCount), details);
    } else {
        setStatusWithImage(kStatusOK);
        setResultText(makeLocalizedString("I/O-Error check did not find any problems on all %i checked disk(s).", diskCount));
        setDetailText(makeLocalizedString("I/O-Error check took %.2f milliseconds to process %i bytes.", checkTime() * 1000.0, parsedBytes_));
        setTooltipText(makeLocalizedString("I/O Error check (%@): all %i disk(s) O.K.", checks::shortTimeNow(), diskCount));
        tq_log_level(kLogNotice, "I/O-Error check: O.K. - No problems found on all %li checked disk(s).", long(diskCount));
    }
    // In this value 1 means no errors and 0 means errors, the other way round from the two counts
    // that follow.
    checks::recordHistoryValue(kCheckIOError, QStringLiteral("I/O-Error status"), total > 0 ? 0.0f : 1.0f);
    checks::recordHistoryValue(kCheckIOError, QStringLiteral("I/O-Error total error count"), float(total));
    checks::recordHistoryValue(kCheckIOError, QStringLiteral("I/O-Error disks with error"), float(disksWithErrors));
    // The two warning paths above count their run themselves before they return; a run that found
    // no log is not counted.
    checks::incrementCounter(QStringLiteral("ioerror_count"));
}

CheckDescription IOErrorCheck::describe()
{
    CheckDescription d;
    d.name = "ioerror";
    d.className = "IOErrorCheck";
    d.printableName = VG_TR_NOOP("I/O-Error");
    d.enabled = true;
    d.intervalMinutes = 10;
    // A function, so the notification text is localized when the defaults are asked for, not when
    // the description is built.
    d.defaults = [] {
        return QVariantMap{
            {QStringLiteral("ioerror_exclude"), qlonglong(0)},
            {QStringLiteral("ioerror_exclude_list"), QVariantList()},
            {QStringLiteral("IOErrorCheckLastCheckFilesize"), qlonglong(0)},
            {QStringLiteral("ioerror_follow_log"), qlonglong(1)},
            {QStringLiteral("ioerror_notification_text"),
             tq::localized(QStringLiteral(
                 "Vigilon has detected an 'I/O Error' on the disk named %D! This is not a S.M.A.R.T. error, but "
                 "repeated errors still can indicate a failing disk - please consult Vigilon's FAQ for "
                 "recommendations how to proceed.\nFull message from the system log:%F"))},
        };
    };
    // This key belongs to the schedule because checkIntervalChanged is where the follower is
    // started or stopped outside a run.
    d.scheduleKeys = {"ioerror_follow_log"};
    d.options = {
        {.kind = CheckOption::Switch,
         .key = "ioerror_follow_log",
         .label = VG_TR_NOOP("Follow the system log: errors are told within seconds"),
         .reschedules = true},
        {.kind = CheckOption::Switch, .key = "ioerror_exclude", .label = VG_TR_NOOP("Ignore the errors of excluded disks")},
        {.kind = CheckOption::Exclusions, .key = "ioerror_exclude_list", .label = VG_TR_NOOP("Disks whose I/O errors are not reported")},
        {.kind = CheckOption::SystemLog, .label = VG_TR_NOOP("Open the system log")},
    };
    d.historyKinds = {{kCheckIOError, "kCheckIOError", VG_TR_NOOP("I/O errors")}};
    d.counters = {{"ioerror_count", VG_TR_NOOP("  %li I/O-Error checks\n")}};
    d.texts = {{"ioerror_notification_text", VG_TR_NOOP("I/O-error message")}};
    // The whole log, not what comes after the start: the file from its first byte, the journal
    // from its beginning.
    d.diagRuns = {{.name = "ioerror", .prepare = [] {
                       // The 0 matters for the journal too: with a negative position scanJournal
                       // would skip to the end and ignore the cursor set next. The constructor
                       // overwrites both keys, so this has to run after the check object is made.
                       setDefaultInt(QStringLiteral("IOErrorCheckLastCheckFilesize"), 0);
                       setDefaultString(QStringLiteral("IOErrorCheckLastCheckCursor"), tq::SystemLog::kJournalBeginning);
                   }, .about = "the whole log file is read"}};
    d.make = [] { return std::unique_ptr<Check>(makeCheck<IOErrorCheck>()); };
    return d;
}
