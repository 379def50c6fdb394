/*
 * Builds a simulated machine from its JSON description and answers the platform's questions from
 * it. Loading goes from the file through parsing and construction to writing the drive tool's
 * answers, and a failure at any step yields null instead of a half-built machine. After that, most
 * answers are plain lookups in machine_, with index_ leading from a device entry's id to its place
 * in the tree. Timed events run only once startEvents is called, and their timers are cancelled on
 * destruction.
 */
#include "platform/sim/SimulatedMachine.h"

#include "support/Loop.h"
#include "support/FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tq::sim {

std::unique_ptr<SimulatedMachine> SimulatedMachine::load(const QString &path, QString *error)
{
    // A machine description is kilobytes; what is far larger (or /dev/zero) is refused.
    QByteArray json;
    // Both steps below report into this local string, so the path can be put before the reason and
    // the caller may pass a null error.
    QString reason;
    if (!readFileBounded(path, kMaxDescriptionBytes, &json, &reason)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return nullptr;
    }
    // The description's own folder, made absolute, is the base directory, so it does not depend on
    // the working directory.
    auto machine = fromJson(json, QFileInfo(path).absolutePath(), &reason);
    if (!machine && error)
        *error = QStringLiteral("%1: %2").arg(path, reason);
    return machine;
}

std::unique_ptr<SimulatedMachine> SimulatedMachine::fromJson(const QByteArray &json, const QString &baseDirectory, QString *error)
{
    auto description = parseMachine(json, baseDirectory, error);
    if (!description)
        return nullptr;
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<SimulatedMachine> machine(new SimulatedMachine(std::move(*description)));
    // Needs the temporary folder the constructor made, and replaces "inline:" outputs in machine_
    // by the paths of the files written. On failure the machine is destroyed here, and its folder
    // with it.
    if (!machine->writeToolAnswers(error))
        return nullptr;
    return machine;
}

// QTemporaryDir replaces the X's by random characters, so machines running side by side get
// separate folders.
SimulatedMachine::SimulatedMachine(MachineDescription machine)
    : machine_(std::move(machine)), toolDirectory_(QDir::tempPath() + QStringLiteral("/vigilon-sim-XXXXXX"))
{
    // Positions are stored, so the tree must not be reordered or shortened after this. If an id
    // were repeated, the last entry would win.
    for (qsizetype i = 0; i < machine_.tree.size(); ++i)
        index_.insert(machine_.tree.at(i).id, i);
}

SimulatedMachine::~SimulatedMachine()
{
    // The timer callbacks use this machine, so none may stay scheduled after it is gone.
    for (TimerId id : std::as_const(eventTimers_))
        mainLoop().cancelTimer(id);
}

// Call it once: a second call would schedule every event again.
void SimulatedMachine::startEvents()
{
    for (const auto &event : std::as_const(machine_.events)) {
        // The event is captured by value, since the callback runs after this loop has ended. Any
        // kind other than "mount" and "sleep" is posted as a wake.
        eventTimers_.append(mainLoop().startTimer(event.after, 0, [this, event] {
            if (event.kind == QLatin1String("mount"))
                events_.postVolumeMounted(event.mount);
            else if (event.kind == QLatin1String("sleep"))
                events_.postWillSleep();
            else
                events_.postDidWake();
        }));
    }
}

// ---- Volumes -------------------------------------------------------------------------------

std::optional<QList<Volume>> SimulatedMachine::mountedVolumes() const
{
    // No value means the volume service itself does not answer, unlike an empty list, which means
    // nothing is mounted.
    if (!machine_.volumeServiceAvailable)
        return std::nullopt;
    return machine_.volumes;
}

std::optional<DeviceDescription> SimulatedMachine::describeDevice(const QString &deviceName) const
{
    const auto it = machine_.descriptions.constFind(deviceName);
    if (it == machine_.descriptions.cend())
        return std::nullopt;
    return *it;
}

QString SimulatedMachine::rootDevice() const
{
    return machine_.rootDevice;
}

VolumeCapacity SimulatedMachine::capacity(const QString &path) const
{
    const auto it = machine_.capacities.constFind(path);
    if (it != machine_.capacities.cend())
        return *it;
    // Only a path listed in the description matches; a folder inside a listed volume ends here
    // too. The message names just the last component ("Data" for "/Volumes/Data"), the details the
    // full path.
    VolumeCapacity none;
    none.errorDescription = QStringLiteral("The file \u201c%1\u201d couldn't be opened because there is no such file.").arg(QFileInfo(path).fileName());
    none.errorDetails = {{QStringLiteral("path"), path}};
    return none;
}

// ---- Device tree ---------------------------------------------------------------------------

const TreeEntry *SimulatedMachine::entry(const DeviceEntry &id) const
{
    // The pointer leads into machine_.tree and holds only while that list is unchanged. An unknown
    // id gives null, which the callers turn into an invalid property or an empty parent list.
    const auto it = index_.constFind(id);
    return it == index_.cend() ? nullptr : &machine_.tree.at(*it);
}

QList<DeviceEntry> SimulatedMachine::storageMedia() const
{
    QList<DeviceEntry> media;
    for (const TreeEntry &e : machine_.tree)
        if (e.className == QLatin1String("IOMedia"))
            media.append(e.id);
    return media;
}

QVariant SimulatedMachine::property(const DeviceEntry &id, const QString &key) const
{
    const TreeEntry *e = entry(id);
    return e ? e->properties.value(key) : QVariant();
}

QList<DeviceEntry> SimulatedMachine::parents(const DeviceEntry &id) const
{
    const TreeEntry *e = entry(id);
    return e ? e->parents : QList<DeviceEntry>();
}

// ---- Power, network, host ------------------------------------------------------------------

std::optional<QList<PowerSource>> SimulatedMachine::powerSources() const
{
    return machine_.powerSources;
}

std::optional<QList<NetworkInterface>> SimulatedMachine::interfaces(QString *errorText) const
{
    // The error text is set only when there is no list at all; an empty list is a valid answer and
    // leaves it untouched.
    if (!machine_.interfaces && errorText)
        *errorText = machine_.networkError;
    return machine_.interfaces;
}

QString SimulatedMachine::localHostName() const { return machine_.localHostName; }
QString SimulatedMachine::model() const { return machine_.model; }
QString SimulatedMachine::userName() const { return machine_.userName; }
QStringList SimulatedMachine::userGroups() const { return machine_.userGroups; }
QStringList SimulatedMachine::administratorGroups() const { return machine_.administratorGroups; }
std::optional<Reachability> SimulatedMachine::reachability() const { return machine_.reachability; }

// ---- Disk names ----------------------------------------------------------------------------

QString SimulatedMachine::devicePathForDisk(int diskNumber) const
{
    // A path given in the description wins; otherwise disk 2 becomes "/dev/disk2".
    return machine_.devicePaths.value(diskNumber, QStringLiteral("/dev/disk%1").arg(diskNumber));
}

QString SimulatedMachine::driveToolDevice(int diskNumber) const
{
    // Ignores devicePaths: the name must equal the device written in the tool's answer table, such
    // as "disk0".
    return QStringLiteral("disk%1").arg(diskNumber);
}

std::optional<int> SimulatedMachine::diskNumberForKernelName(const QString &kernelName) const
{
    // The description's names come first, so they can also override the pattern below.
    const auto it = machine_.kernelNames.constFind(kernelName);
    if (it != machine_.kernelNames.cend())
        return *it;
    // Anchored at both ends: "disk3" and "disk3s1" both give 3, while "/dev/disk3" gives no
    // number.
    static const QRegularExpression diskName(QStringLiteral("^disk(\\d+)(s\\d+)?$"));
    const auto match = diskName.match(kernelName);
    if (match.hasMatch())
        return match.captured(1).toInt();
    return std::nullopt;
}

// ---- RAID listing --------------------------------------------------------------------------

RaidListingResult SimulatedMachine::listRAID(double)
{
    // The time limit is unused here and in the three queries below, because the answer is already
    // in memory.
    return machine_.raid;
}

QList<parsers::BtrfsFacts> SimulatedMachine::btrfsFilesystems(double) { return machine_.btrfs; }

RaidToolResult SimulatedMachine::lvmReport(double) { return machine_.lvmReport; }

RaidToolResult SimulatedMachine::zpoolStatus(double) { return machine_.zpoolStatus; }

QString SimulatedMachine::memberKernelName(const QString &memberName) const
{
    // Three attempts in order: the description's member table, the machine's own disk names, then
    // the last path component if it is a known kernel name.
    const auto it = machine_.raidMembers.constFind(memberName);
    if (it != machine_.raidMembers.cend())
        return *it;
    // The machine's own names stand for themselves: "disk3s1", "/dev/disk3s1".
    static const QRegularExpression own(QStringLiteral("^(?:/dev/)?(disk\\d+(?:s\\d+)?)$"));
    const QRegularExpressionMatch m = own.match(memberName);
    if (m.hasMatch())
        return m.captured(1);
    // With "sda1" among the kernel names, "/dev/sda1" gives "sda1"; an unknown member gives a null
    // string.
    return machine_.kernelNames.contains(memberName.section(u'/', -1)) ? memberName.section(u'/', -1) : QString();
}

void SimulatedMachine::prepareForExit()
{
    // Removes the answer table and the inline outputs without waiting for the destructor, so the
    // drive tool must not be started after this.
    toolDirectory_.remove();
}

} // namespace tq::sim
