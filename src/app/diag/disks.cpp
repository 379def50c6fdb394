// vigilon-diag disks | status N | host: the disk list, one disk's S.M.A.R.T. summary status and
// the host facts, as the checks see them.
#include "app/diag/Diag.h"
#include "app/diag/DiagMachine.h"

#include "disks/SmartStatus.h"
#include "disks/ZuHostInformation.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The disk list comes from the same ZuHostInformation::mountedHarddisks(true) call that
// listedDisk() checks against, so a number printed here is one that status() accepts on the same
// machine.
int disks(const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto machine = chooseDiagMachine(args, &error);
    if (!machine)
        return diagError(error);
    // Checked after chooseDiagMachine(), which takes its own option out of args: 'disks --simulate
    // FILE' leaves nothing here, 'disks 3' leaves "3" and ends with the error.
    if (!args.isEmpty())
        return diagError(QStringLiteral("disks: unexpected argument '%1'").arg(args.first()));
    // No value means that listing failed and ends the command; an empty list is a valid answer and
    // prints "disks": [].
    const auto list = ZuHostInformation::mountedHarddisks(true);
    if (!list)
        return diagError(QStringLiteral("disks: the mounted volumes cannot be listed"));
    QJsonArray records;
    for (const DiskRecord &record : *list) {
        const int number = record.value(kDiskNumberKey).toInt();
        records.append(QJsonObject{{"number", number},
                                   {"name", record.value(kDiskNameKey).toString()},
                                   {"device_path", tq::platform().diskNames().devicePathForDisk(number)}});
    }
    return printJson(QJsonDocument(QJsonObject{{"boot_disk", ZuHostInformation::bootDiskBSDNum()}, {"disks", records}}));
}

} // namespace

// Outside the unnamed namespace, so other files can link to it. It reports the refusal itself, and
// a caller only has to return its failure status. The machine must have been chosen before the
// call, since the list and the device path are read from the current platform.
bool listedDisk(const char *command, int number)
{
    const auto list = ZuHostInformation::mountedHarddisks(true);
    QStringList numbers;
    // A failed listing counts as an empty one here: the disk is refused and the message says
    // "there are none".
    for (const DiskRecord &record : list.value_or(DiskList())) {
        if (record.value(kDiskNumberKey).toInt() == number)
            return true;
        numbers.append(QString::number(record.value(kDiskNumberKey).toInt()));
    }
    // Asked for disk 5 while 0 and 1 are listed, the text ends in "those are 0, 1". The last arg()
    // call fills %3 and %4 in one pass, so a percent sign in the device path is not taken for a
    // placeholder.
    diagError(QStringLiteral("%1: disk %2 (%3) is not one of the disks Vigilon watches (%4; see 'vigilon-diag disks')")
                  .arg(QLatin1String(command))
                  .arg(number)
                  .arg(tq::platform().diskNames().devicePathForDisk(number),
                       numbers.isEmpty() ? QStringLiteral("there are none") : QStringLiteral("those are ") + numbers.join(QStringLiteral(", "))));
    return false;
}

namespace {

int status(const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto machine = chooseDiagMachine(args, &error);
    if (!machine)
        return diagError(error);
    const int number = oneDiskNumber(args);
    // 0 is a valid disk number, so only a negative result stands for missing or unusable
    // arguments.
    if (number < 0)
        return diagError(QStringLiteral("status: give one disk number, as in 'status 0'"));
    // Comes before checkDisk(), so a disk outside the list is never queried.
    if (!listedDisk("status", number))
        return 1;
    const int summary = checkDisk(number);
    // Every value other than the two constants reads "unknown"; "status" keeps the number itself.
    const char *meaning = summary == kSmartStatusVerified ? "verified" : summary == kSmartStatusFailing ? "failing" : "unknown";
    return printJson(QJsonDocument(QJsonObject{{"disk", number},
                                               {"device_path", tq::platform().diskNames().devicePathForDisk(number)},
                                               {"status", summary},
                                               {"meaning", meaning}}));
}

int host(const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto machine = chooseDiagMachine(args, &error);
    if (!machine)
        return diagError(error);
    if (!args.isEmpty())
        return diagError(QStringLiteral("host: unexpected argument '%1'").arg(args.first()));
    return printJson(QJsonDocument(QJsonObject{
        {"ip_name", ZuHostInformation::ipName()},
        {"ipv4", ZuHostInformation::ipAddress(false)},
        {"ipv6", ZuHostInformation::ipAddress(true)},
        {"mac_address", ZuHostInformation::macAddress()},
        {"machine_type", ZuHostInformation::machineType()},
        {"is_user_admin", ZuHostInformation::isUserAdmin()},
        {"is_online", ZuHostInformation::isOnline()},
        {"runs_on_battery", ZuHostInformation::runsOnBattery()},
    }));
}

// These objects tie a command word and its usage text to its function.
const DiagRegistration registerDisks({"disks", "[--simulate FILE]  the disk list: number, name, device path", disks});
const DiagRegistration registerStatus({"status", "N [--simulate FILE]  S.M.A.R.T. summary status of disk N", status});
const DiagRegistration registerHost({"host", "[--simulate FILE]  host name, addresses, model, admin, online, battery", host});

} // namespace
