// A machine described by one JSON file (docs/simulated-machine.md): volumes, device tree,
// drive answers, drive-tool outputs, system log, RAID listing, power, network and host facts.
// Tests use it, and `--simulate FILE` runs a program on it. Unknown keys are rejected.
#pragma once

#include <map>

#include "platform/Platform.h"
#include "support/Loop.h"

#include <QHash>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <optional>

namespace tq::sim {

// How one block-storage device answers the S.M.A.R.T. pass-through.
struct SmartBehaviour {
    enum class Kind { None, Ata, Nvme };
    Kind kind = Kind::None;
    // Whether each interface opens, and the code when it does not.
    bool ataOpens = true, nvmeOpens = true;
    // Codes of the steps; 0 lets the step succeed.
    qint32 openAta = 0, enableOperations = 0, enableAutosave = 0, returnStatus = 0;
    qint32 openNvme = 0, readLog = 0;
    bool thresholdExceeded = false;
    AtaSmartSettings asFound;
    NvmeHealthLog healthLog{};
    // The first this many queries of the device get kSmartNotResponding.
    int notRespondingQueries = 0;
};

struct TreeEntry {
    DeviceEntry id;
    QString className; // "IOMedia" for storage media, "IOBlockStorageDevice" for drives
    QStringList parents;
    QVariantMap properties;
    std::optional<SmartBehaviour> smart;
};

struct ToolAnswer {
    QString device;     // as the tool gets it ("disk0"); "*" for any
    QStringList arguments; // the use's arguments ("-t", "short")
    QString outputFile; // absolute
    int exitStatus = 0;
    double sleepSeconds = 0; // after writing the output
    bool hang = false;       // after writing the output, never end
};

struct MachineDescription {
    QString description;
    bool volumeServiceAvailable = true;
    QList<Volume> volumes;
    QHash<QString, VolumeCapacity> capacities; // by mount path
    QHash<QString, DeviceDescription> descriptions; // by device name
    QString rootDevice;
    QList<TreeEntry> tree;
    QMap<int, QString> devicePaths;
    QHash<QString, int> kernelNames;
    std::optional<QList<PowerSource>> powerSources;
    std::optional<QList<NetworkInterface>> interfaces;
    QString networkError;
    QString localHostName, model, userName;
    QStringList userGroups, administratorGroups;
    std::optional<Reachability> reachability;
    QString systemLogPath;
    bool systemLogJournal = false;
    bool systemLogReadable = true;
    RaidListingResult raid;
    QList<parsers::BtrfsFacts> btrfs;
    RaidToolResult lvmReport, zpoolStatus; // not present unless described
    QHash<QString, QString> raidMembers;   // a RAID tool's member name → kernel name
    QList<ToolAnswer> toolAnswers;
    QString toolExecutable; // empty: the stand-in tool found beside the program
    struct TimedEvent {
        double after = 0;
        QString kind; // "mount", "sleep", "wake"
        VolumeMountEvent mount;
    };
    QList<TimedEvent> events;
};

// Reads a description; none with *error naming the first fault.
std::optional<MachineDescription> parseMachine(const QByteArray &json, const QString &baseDirectory, QString *error);

class SimulatedMachine final : public Platform, Volumes, DeviceTree, SmartPassThrough, PowerSources,
                               NetworkInterfaces, HostFacts, DiskNames, SystemLog, RaidListing, DriveTool {
public:
    // Null with *error set when the file cannot be read or is not a valid description.
    static std::unique_ptr<SimulatedMachine> load(const QString &path, QString *error);
    static std::unique_ptr<SimulatedMachine> fromJson(const QByteArray &json, const QString &baseDirectory, QString *error);
    ~SimulatedMachine() override;

    // Platform
    Volumes &volumes() override { return *this; }
    DeviceTree &deviceTree() override { return *this; }
    SmartPassThrough &smart() override { return *this; }
    PowerSources &power() override { return *this; }
    NetworkInterfaces &network() override { return *this; }
    HostFacts &host() override { return *this; }
    DiskNames &diskNames() override { return *this; }
    SystemLog &systemLog() override { return *this; }
    RaidListing &raid() override { return *this; }
    DriveTool &driveTool() override { return *this; }
    Events &events() override { return events_; }

    // Schedules the description's timed events on the main loop.
    void startEvents();
    // The pass-through operations sent to a block-storage device, in order (the latest 1,000): "enable operations",
    // "enable autosave", "return status", "disable autosave", "disable operations",
    // "read health log" (tests: a drive is left as it was found).
    QStringList smartOperations(const DeviceEntry &device) const;
    // The drive's S.M.A.R.T. settings now, after the queries so far.
    AtaSmartSettings ataSettings(const DeviceEntry &device) const;
    const MachineDescription &description() const { return machine_; }
    // Where the stand-in drive tool is looked for when the description names none.
    static QString findStandInTool();

    // Volumes
    std::optional<QList<Volume>> mountedVolumes() const override;
    std::optional<DeviceDescription> describeDevice(const QString &deviceName) const override;
    QString rootDevice() const override;
    VolumeCapacity capacity(const QString &path) const override;
    // DeviceTree
    QList<DeviceEntry> storageMedia() const override;
    QVariant property(const DeviceEntry &entry, const QString &key) const override;
    QList<DeviceEntry> parents(const DeviceEntry &entry) const override;
    // SmartPassThrough
    std::unique_ptr<SmartDevice> openDevice(const QString &deviceName, qint32 *status) override;
    // PowerSources
    std::optional<QList<PowerSource>> powerSources() const override;
    // NetworkInterfaces
    std::optional<QList<NetworkInterface>> interfaces(QString *errorText) const override;
    // HostFacts
    QString localHostName() const override;
    QString model() const override;
    QString userName() const override;
    QStringList userGroups() const override;
    QStringList administratorGroups() const override;
    std::optional<Reachability> reachability() const override;
    // DiskNames
    QString devicePathForDisk(int diskNumber) const override;
    QString driveToolDevice(int diskNumber) const override;
    std::optional<int> diskNumberForKernelName(const QString &kernelName) const override;
    // SystemLog
    Kind kind() const override;
    QString path() const override;
    bool exists() const override;
    bool isReadable() const override;
    std::unique_ptr<SystemLogFile> open(int *error) const override;
    QString currentCursor() const override;
    SystemLogChunk readAfter(const QString &cursor) const override;
    std::unique_ptr<SystemLogFollow> follow(std::function<void()> grew) override;
    // Tells those who follow the log that it was written (the simulated machine has no kernel
    // to say so).
    void logWritten();
    // RaidListing
    RaidListingResult listRAID(double limitSeconds) override;
    QList<parsers::BtrfsFacts> btrfsFilesystems(double limitSeconds) override;
    RaidToolResult lvmReport(double limitSeconds) override;
    RaidToolResult zpoolStatus(double limitSeconds) override;
    QString memberKernelName(const QString &memberName) const override;
    // DriveTool
    DriveToolLocation location() const override;

    void prepareForExit() override;

    // The largest description, and the largest output file it may name, that is read.
    static constexpr qint64 kMaxDescriptionBytes = qint64(16) << 20;

private:
    class Device;
    class LogFollow;
    std::map<quint64, std::function<void()>> logFollowers_;
    quint64 nextLogFollower_ = 1;
    explicit SimulatedMachine(MachineDescription machine);
    bool writeToolAnswers(QString *error);
    const TreeEntry *entry(const DeviceEntry &id) const;
    void recordOperation(const DeviceEntry &device, const QString &operation);

    MachineDescription machine_;
    QHash<DeviceEntry, qsizetype> index_;
    QTemporaryDir toolDirectory_;
    Events events_;
    QList<TimerId> eventTimers_;

    mutable std::mutex lock_;
    QHash<DeviceEntry, int> queries_;
    QHash<DeviceEntry, QStringList> operations_;
    QHash<DeviceEntry, AtaSmartSettings> ataState_;
};

} // namespace tq::sim
