/*
 * Measures the temperature of the listed disks in background work and turns the answers into a
 * status, history values, problems and a detail text. check() makes one plan for each disk,
 * readDisk() fills the plans in one after the other, and apply() gets the finished list back
 * through the main queue. A Disk carries its own outcome (asleep, unread with a reason, or read),
 * so apply() needs nothing else from the background part. The settings apply() works with have
 * their defaults and their options in describe().
 */
#include "checks/TemperatureCheck.h"

#include "checks/CheckSupport.h"
#include "core/Readings.h"
#include "disks/DriveToolRun.h"
#include "disks/ZuHostInformation.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Task.h"

#include <QPointer>

namespace {

// One reading of one disk; blocks (the drive tool).
TemperatureCheck::Disk readDisk(TemperatureCheck::Disk disk)
{
    // The exits go from the tool to its data: not started, no answer in time, asleep, no
    // temperature. So the output is parsed only after the tool was launched and did not time out.
    const DriveToolResult run = runDriveTool(disk.number, DriveToolUse::WatchReading);
    if (!run.launched) {
        const QString refusal = driveToolRefusalText(run);
        // The general sentence stands in for an empty refusal text, because apply() prints unread
        // after the disk's name.
        disk.unread = refusal.isEmpty() ? tq::localized(QStringLiteral("the drive tool could not be started")) : refusal;
        disk.toolFailed = true;
        return disk;
    }
    if (run.timedOut) {
        disk.unread = tq::localized(QStringLiteral("the drive tool did not answer in time"));
        disk.toolFailed = true;
        return disk;
    }
    const parsers::DriveReading reading = parsers::parseDriveReading(run.output);
    // Neither unread nor toolFailed is set here, so apply() counts a sleeping disk as asleep and
    // not as a failure.
    if (reading.asleep()) {
        disk.asleep = true;
        return disk;
    }
    disk.reading = parsers::readTemperature(reading, run.output);
    // toolFailed stays false: the tool did answer, so a disk without a sensor gets its detail line
    // but does not count towards the failure warning.
    if (!disk.reading.celsius)
        disk.unread = tq::localized(QStringLiteral("no temperature in the drive's data"));
    return disk;
}

QString degrees(int celsius) { return QStringLiteral("%1 °C").arg(celsius); }

} // namespace

void TemperatureCheck::check(const CheckTrigger &)
{
    QList<Disk> plans;
    // Without a list the plans stay empty; apply() still runs and completes the check.
    for (const QVariantMap &listed : ZuHostInformation::mountedHarddisks(true).value_or(DiskList())) {
        Disk disk;
        disk.number = listed.value(kDiskNumberKey).toInt();
        disk.name = listed.value(kDiskNameKey).toString();
        disk.device = checks::diskPathText(disk.number);
        plans.append(disk);
    }
    // check() returns before any disk has been read; the run is completed by checkPerformed() at
    // the end of apply().
    finishLater();
    // The check may be destroyed while the tool runs. QPointer then turns null, and the test
    // before apply() drops the answers.
    QPointer<TemperatureCheck> self(this);
    dispatch_async_back([self, plans] {
        QList<Disk> answers;
        for (const Disk &plan : plans)
            answers.append(readDisk(plan));
        dispatch_async_main([self, answers] {
            if (self)
                self->apply(answers);
        });
    });
}

void TemperatureCheck::apply(const QList<Disk> &disks)
{
    // Both settings are read when the answers arrive, so a change made during the reading already
    // counts.
    const qint64 limit = defaultInt(QStringLiteral("temperature_max_celsius"));
    const bool driveLimits = defaultInt(QStringLiteral("temperature_use_drive_warning")) != 0;
    QStringList lines;
    QMap<QString, int> temperatures;
    int read = 0, hot = 0, asleep = 0, failed = 0;
    std::optional<int> hottest;
    for (const Disk &disk : disks) {
        const QString shown = makeString("%@ (%@)", disk.name, disk.device);
        // Logged before the early exits below, so that passed-over values show up even for a disk
        // that ends up without a temperature.
        for (const QString &ignored : disk.reading.ignored)
            tq_log_level(kLogInfo, "Temperature check: %@ passed over an implausible value: %@", shown, ignored);
        if (disk.asleep) {
            ++asleep;
            lines.append(makeLocalizedString("%@: asleep, not woken", shown));
            continue;
        }
        if (!disk.reading.celsius) {
            failed += disk.toolFailed ? 1 : 0;
            lines.append(makeLocalizedString("%@: %@", shown, disk.unread));
            continue;
        }
        const int celsius = *disk.reading.celsius;
        ++read;
        // The first disk is compared with itself and not with 0, so a temperature below zero can
        // be the hottest too.
        hottest = std::max(hottest.value_or(celsius), celsius);
        temperatures.insert(disk.device, celsius);
        checks::recordHistoryValue(kHistoryKind, disk.name, float(celsius), disk.name);
        // The drive's own warning temperature replaces the setting in both directions. With a
        // setting of 55 and a drive that names 70, 60 degrees is fine; with the switch off the
        // same disk is too hot. Exactly the limit is still allowed.
        const int allowed = driveLimits && disk.reading.warningCelsius ? *disk.reading.warningCelsius : int(limit);
        if (celsius > allowed) {
            ++hot;
            lines.append(makeLocalizedString("%@: %@, above %@", shown, degrees(celsius), degrees(allowed)));
            tq_log_level(kLogError, "Temperature check: ERROR! %@ is at %@, above %@ (%@)", shown, degrees(celsius), degrees(allowed),
                         disk.reading.source);
            // The keys are the placeholders of the notification text. %F follows its last sentence
            // directly, hence the line break at the start of the value.
            addProblem({{QStringLiteral("%D"), shown},
                        {QStringLiteral("%C"), tq::localized(QStringLiteral("Temperature"))},
                        {QStringLiteral("%S"), degrees(celsius)},
                        {QStringLiteral("%F"), makeLocalizedString("\nIts limit is %@; read from %@.", degrees(allowed),
                                                                   disk.reading.source)}});
        } else {
            lines.append(makeLocalizedString("%@: %@", shown, degrees(celsius)));
        }
    }
    // The whole map is replaced, so a disk that was asleep or unread this time loses its earlier
    // temperature on the board.
    readings::update([&temperatures](readings::Board &board) { board.temperatures = temperatures; });
    checks::incrementCounter(QStringLiteral("temperature_count"));

    const QString now = checks::shortTimeNow();
    // hot above 0 means that at least one disk was read, so hottest holds a value here.
    if (hot > 0) {
        setStatusWithImage(kStatusWarning);
        setResultText(makeLocalizedString("Temperature check found %i of %i disk(s) too hot!", hot, read));
        setTooltipText(makeLocalizedString("Temperature check (%@): %i disk(s) too hot, hottest %@", now, hot, degrees(*hottest)));
    } else if (read == 0 && failed > 0) {
        // The drive tool could not be asked (disks without a sensor are no fault).
        setStatusWithImage(kStatusWarning);
        // Needs a failed tool run and not a single temperature. Once one disk was read, the
        // failures of others show in the detail lines only.
        setResultText(tq::localized(QStringLiteral("Temperature check could not read any disk's temperature.")));
        setTooltipText(makeLocalizedString("Temperature check (%@): no temperature read", now));
        tq_log_level(kLogError, "Temperature check: Warning! No disk's temperature could be read: %@", lines.join(QStringLiteral("; ")));
    } else {
        setStatusWithImage(kStatusOK);
        setResultText(makeLocalizedString("Temperature check did not find a disk above its limit (%i disk(s) read).", read));
        setTooltipText(hottest ? makeLocalizedString("Temperature check (%@): O.K., hottest %@", now, degrees(*hottest))
                               : makeLocalizedString("Temperature check (%@): O.K., every disk asleep", now));
        tq_log_level(kLogNotice, "Temperature check: O.K. - %i disk(s) read, %i asleep.", read, asleep);
    }
    setDetailText(lines.join(u'\n'));
    setLastcheckText(lastCheckTextNow());
    checkPerformed();
}

CheckDescription TemperatureCheck::describe()
{
    CheckDescription d;
    d.name = "temperature";
    d.className = "TemperatureCheck";
    d.printableName = VG_TR_NOOP("Temperature");
    d.enabled = true;
    d.intervalMinutes = 30;
    // A function and not a finished map: the notification text is localized when the defaults are
    // asked for.
    d.defaults = [] {
        return QVariantMap{
            {QStringLiteral("temperature_max_celsius"), qlonglong(55)},
            {QStringLiteral("temperature_use_drive_warning"), qlonglong(1)},
            {QStringLiteral("temperature_notification_text"),
             tq::localized(QStringLiteral("Vigilon has measured %S on the disk %D, above the temperature you allow. Heat shortens a "
                                          "disk's life: check the fans and the air flow around the disks.%F"))},
        };
    };
    // The range of 20 to 99 belongs to the user's number; a drive's own warning temperature is not
    // held to it in apply().
    d.options = {
        {.kind = CheckOption::Number, .key = "temperature_max_celsius", .label = VG_TR_NOOP("Warn above"), .unit = VG_TR_NOOP("°C"),
         .min = 20, .max = 99},
        {.kind = CheckOption::Switch, .key = "temperature_use_drive_warning",
         .label = VG_TR_NOOP("NVMe drives: use the drive's own warning temperature")},
    };
    d.historyKinds = {{kHistoryKind, "kCheckTemperature", VG_TR_NOOP("Disk temperatures (°C)")}};
    // Counts runs and not disks: apply() increments it once, however many disks were read.
    d.counters = {{"temperature_count", VG_TR_NOOP("  %li temperature checks\n")}};
    d.texts = {{"temperature_notification_text", VG_TR_NOOP("Temperature message")}};
    d.diagRuns = {{.name = "temperature"}};
    d.make = [] { return std::unique_ptr<Check>(makeCheck<TemperatureCheck>()); };
    return d;
}
