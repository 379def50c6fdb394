// Reading a simulated machine's description; see docs/simulated-machine.md.
#include "platform/sim/SimulatedMachine.h"
#include "platform/sim/StrictJson.h"
#include "support/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace tq::sim {

namespace {

// Builds the path that failures name for a list entry, counting from zero: "volumes" and 2 give
// volumes[2].
QString itemPath(const QString &list, qsizetype i)
{
    return QStringLiteral("%1[%2]").arg(list).arg(i);
}

// Relative paths count from base, so logs/a.txt under /sim becomes /sim/logs/a.txt. An empty path
// stays empty, because absoluteFilePath would make a path of base out of it and readToolAnswers
// tests outputFile for being empty.
QString resolvePath(const QString &base, const QString &path)
{
    return path.isEmpty() || QDir::isAbsolutePath(path) ? path : QDir(base).absoluteFilePath(path);
}

// A value of another type is recorded as a failure, yet an empty object comes back, so callers
// read on without a branch. What they read then is discarded, because parseMachine returns nothing
// once a failure is recorded.
QJsonObject requireObject(const QJsonValue &value, const QString &path, JsonErrors &errors)
{
    if (!value.isObject())
        errors.fail(QStringLiteral("\"%1\" must be an object").arg(path));
    return value.toObject();
}

// A missing key gives 0. A value that parseStatusCode refuses is reported under its full path, and
// the code returned with it does not matter, as the whole parse fails.
qint32 statusCode(ObjectReader &reader, const QString &key)
{
    if (!reader.has(key))
        return 0;
    qint32 code = 0;
    if (!parseStatusCode(reader.variant(key).toJsonValue(), &code))
        reader.errors().fail(QStringLiteral("\"%1\" must be a status code (a number or a text such as \"0xE00002ED\")").arg(reader.pathOf(key)));
    return code;
}

// Keeps three states apart: nullopt for a missing key, and true or false as explicit answers.
std::optional<bool> optionalBoolean(ObjectReader &reader, const QString &key)
{
    if (!reader.has(key))
        return std::nullopt;
    return reader.boolean(key, false);
}

// Each entry yields two records: a Volume in the list and a VolumeCapacity stored under the
// volume's path. The path is the link between them, so an entry without one is refused.
void readVolumes(ObjectReader &top, MachineDescription &m, JsonErrors &errors)
{
    const QJsonArray list = top.array(QStringLiteral("volumes"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = itemPath(QStringLiteral("volumes"), i);
        ObjectReader r(requireObject(list.at(i), at, errors), at, errors);
        Volume v;
        v.name = r.isNull(QStringLiteral("name")) ? QString() : r.text(QStringLiteral("name"));
        v.path = r.text(QStringLiteral("path"));
        if (v.path.isEmpty())
            errors.fail(QStringLiteral("\"%1\" needs a \"path\"").arg(at));
        v.deviceName = r.text(QStringLiteral("device"));
        v.fileSystemType = r.text(QStringLiteral("file_system"));
        v.removable = r.boolean(QStringLiteral("removable"), false);
        v.ejectable = r.boolean(QStringLiteral("ejectable"), false);
        VolumeCapacity c;
        // The first matching form wins: an explicit error, then figures, then a generated error.
        // Only total_bytes decides whether there are figures, so {"total_bytes": 1000} gives ok
        // with 0 bytes available.
        if (r.has(QStringLiteral("capacity_error"))) {
            const QString ep = r.pathOf(QStringLiteral("capacity_error"));
            ObjectReader e(r.object(QStringLiteral("capacity_error")), ep, errors);
            c.errorDescription = e.text(QStringLiteral("description"), QStringLiteral("The operation couldn't be completed."));
            c.errorDetails = e.object(QStringLiteral("details")).toVariantMap();
            e.rejectUnknownKeys();
        } else if (r.has(QStringLiteral("total_bytes"))) {
            c.ok = true;
            c.totalBytes = r.number(QStringLiteral("total_bytes"), 0);
            c.availableBytes = r.number(QStringLiteral("available_bytes"), 0);
            c.full = r.boolean(QStringLiteral("full"), false);
        } else {
            c.errorDescription = QStringLiteral("The simulated machine gives no capacity for this volume.");
            c.errorDetails = {{QStringLiteral("path"), v.path}};
            r.has(QStringLiteral("available_bytes")); // read alone it means nothing, but is no fault
        }
        // Must follow the last read of the entry, since a key not asked for by then counts as
        // unknown. The other readers here keep the same order.
        r.rejectUnknownKeys();
        m.capacities.insert(v.path, c);
        m.volumes.append(v);
    }
}

// "devices" is an object and not a list, so its keys serve twice: in failure paths, as in
// devices.disk2s1, and as the keys under which the descriptions are stored.
void readDescriptions(ObjectReader &top, MachineDescription &m, JsonErrors &errors)
{
    const QJsonObject all = top.object(QStringLiteral("devices"));
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QString at = top.pathOf(QStringLiteral("devices")) + u'.' + it.key();
        ObjectReader r(requireObject(it.value(), at, errors), at, errors);
        DeviceDescription d;
        d.volumeKind = r.text(QStringLiteral("volume_kind"));
        d.mediaLeaf = optionalBoolean(r, QStringLiteral("media_leaf"));
        d.mediaName = r.text(QStringLiteral("media_name"));
        d.mediaUUID = r.text(QStringLiteral("media_uuid"));
        d.deviceProtocol = r.text(QStringLiteral("protocol"));
        r.rejectUnknownKeys();
        m.descriptions.insert(it.key(), d);
    }
}

// Without "kind", the drive is what its properties announce.
QString kindFromProperties(const QVariantMap &properties)
{
    // ATA is tested first, so properties announcing both interfaces give "ata". A missing property
    // is an invalid QVariant, which reads as false or as an empty text and matches nothing.
    if (properties.value(QStringLiteral("SMART Capable")).toBool()
        || properties.value(QStringLiteral("IOUserClientClass")).toString() == QLatin1String("ATASMARTUserClient"))
        return QStringLiteral("ata");
    if (properties.value(QStringLiteral("NVMe SMART Capable")).toBool())
        return QStringLiteral("nvme");
    return QStringLiteral("none");
}

// The properties supply the kind when the object names none, so readTree has to read them before
// it calls this. The object may be empty.
SmartBehaviour readSmart(const QJsonObject &object, const QString &at, const QVariantMap &properties, JsonErrors &errors)
{
    ObjectReader r(object, at, errors);
    SmartBehaviour s;
    const QString kind = r.text(QStringLiteral("kind"), kindFromProperties(properties));
    // "none" is accepted without an assignment, leaving s.kind at its initial value.
    if (kind == QLatin1String("ata"))
        s.kind = SmartBehaviour::Kind::Ata;
    else if (kind == QLatin1String("nvme"))
        s.kind = SmartBehaviour::Kind::Nvme;
    else if (kind != QLatin1String("none"))
        errors.fail(QStringLiteral("\"%1\" must be \"ata\", \"nvme\" or \"none\"").arg(r.pathOf(QStringLiteral("kind"))));
    s.thresholdExceeded = r.boolean(QStringLiteral("threshold_exceeded"), false);
    s.asFound.operationsEnabled = optionalBoolean(r, QStringLiteral("operations_enabled_before"));
    s.asFound.autosaveEnabled = optionalBoolean(r, QStringLiteral("autosave_enabled_before"));
    s.notRespondingQueries = r.integer(QStringLiteral("not_responding_queries"), 0);
    if (r.has(QStringLiteral("health_log_hex"))) {
        // Two digits make a byte, so 1024 digits fill the page. The size is checked before the
        // copy, which would otherwise write past the array. A shorter text sets only the front: 12
        // digits fill bytes 0 to 5 and leave the rest as they were.
        const QByteArray bytes = QByteArray::fromHex(r.text(QStringLiteral("health_log_hex")).toLatin1());
        if (bytes.size() > qsizetype(s.healthLog.size()))
            errors.fail(QStringLiteral("\"%1\" holds more than 512 bytes").arg(r.pathOf(QStringLiteral("health_log_hex"))));
        else
            std::copy(bytes.begin(), bytes.end(), s.healthLog.begin());
    }
    // Comes after health_log_hex so that it overrides byte 0: a log starting with 04 and a
    // "critical_warning" of 1 end with 1 there. The range is checked on the int, because the cast
    // would turn 256 into 0.
    if (r.has(QStringLiteral("critical_warning"))) {
        const int warning = r.integer(QStringLiteral("critical_warning"), 0);
        if (warning < 0 || warning > 255)
            errors.fail(QStringLiteral("\"%1\" must be a byte (0 to 255)").arg(r.pathOf(QStringLiteral("critical_warning"))));
        s.healthLog[0] = std::uint8_t(warning);
    }
    if (r.has(QStringLiteral("fail"))) {
        // Codes are per step, and a step left out gets 0. With {"return_status": 5} both
        // interfaces still open and the other codes are 0.
        ObjectReader f(r.object(QStringLiteral("fail")), r.pathOf(QStringLiteral("fail")), errors);
        s.openAta = statusCode(f, QStringLiteral("open_ata"));
        s.enableOperations = statusCode(f, QStringLiteral("enable_operations"));
        s.enableAutosave = statusCode(f, QStringLiteral("enable_autosave"));
        s.returnStatus = statusCode(f, QStringLiteral("return_status"));
        s.openNvme = statusCode(f, QStringLiteral("open_nvme"));
        s.readLog = statusCode(f, QStringLiteral("read_health_log"));
        // Present means the interface cannot be opened, also with the code 0.
        s.ataOpens = !f.has(QStringLiteral("open_ata"));
        s.nvmeOpens = !f.has(QStringLiteral("open_nvme"));
        f.rejectUnknownKeys();
    }
    r.rejectUnknownKeys();
    return s;
}

// Works in two passes: the first reads the entries and notes the position of each id in index, the
// second checks the parents. An entry may therefore name a parent that comes later in the list.
void readTree(ObjectReader &top, MachineDescription &m, QHash<QString, qsizetype> &index, JsonErrors &errors)
{
    const QJsonArray list = top.array(QStringLiteral("device_tree"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = itemPath(QStringLiteral("device_tree"), i);
        ObjectReader r(requireObject(list.at(i), at, errors), at, errors);
        TreeEntry e;
        e.id = r.text(QStringLiteral("id"));
        // Parents are named by id, so ids must be unique. An entry with a bad id is still
        // appended, which keeps positions in m.tree equal to those in the JSON list; the paths
        // built in the second pass depend on that.
        if (e.id.isEmpty())
            errors.fail(QStringLiteral("\"%1\" needs an \"id\"").arg(at));
        else if (index.contains(e.id))
            errors.fail(QStringLiteral("\"%1\": the id \"%2\" is used twice").arg(at, e.id));
        e.className = r.text(QStringLiteral("class"), QStringLiteral("IOService"));
        e.parents = r.texts(QStringLiteral("parents"));
        e.properties = r.object(QStringLiteral("properties")).toVariantMap();
        // Without "smart", an entry whose properties announce a drive is read from an empty object
        // and gets the fallback behaviour for that kind. For other entries e.smart stays as
        // constructed.
        if (r.has(QStringLiteral("smart")))
            e.smart = readSmart(r.object(QStringLiteral("smart")), r.pathOf(QStringLiteral("smart")), e.properties, errors);
        else if (kindFromProperties(e.properties) != QLatin1String("none"))
            e.smart = readSmart(QJsonObject(), r.pathOf(QStringLiteral("smart")), e.properties, errors);
        r.rejectUnknownKeys();
        index.insert(e.id, m.tree.size());
        m.tree.append(e);
    }
    for (qsizetype i = 0; i < m.tree.size(); ++i)
        for (const QString &parent : m.tree.at(i).parents)
            if (!index.contains(parent))
                errors.fail(QStringLiteral("\"%1.parents\" names the unknown entry \"%2\"").arg(itemPath(QStringLiteral("device_tree"), i), parent));
}

// Interfaces are collected in a local list and checked in full even when "error" is set. They
// reach m only when the error text is empty, so a network error and interfaces never appear
// together in the result.
void readNetwork(ObjectReader &top, MachineDescription &m, JsonErrors &errors)
{
    ObjectReader r(top.object(QStringLiteral("network")), top.pathOf(QStringLiteral("network")), errors);
    m.networkError = r.text(QStringLiteral("error"));
    QList<NetworkInterface> result;
    const QJsonArray list = r.array(QStringLiteral("interfaces"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = itemPath(r.pathOf(QStringLiteral("interfaces")), i);
        ObjectReader n(requireObject(list.at(i), at, errors), at, errors);
        NetworkInterface ni;
        ni.name = n.text(QStringLiteral("name"));
        ni.up = n.boolean(QStringLiteral("up"), true);
        ni.loopback = n.boolean(QStringLiteral("loopback"), false);
        ni.ethernet = n.boolean(QStringLiteral("ethernet"), false);
        ni.primary = n.boolean(QStringLiteral("primary"), false);
        const QString hw = n.text(QStringLiteral("hardware_address"));
        if (!hw.isEmpty()) {
            ni.hardwareAddress = QByteArray::fromHex(hw.toLatin1().replace(':', ""));
            // fromHex skips characters that are not hex digits, so the length is compared: n bytes
            // written as pairs with separators take 3n - 1 characters. 00:1a:2b:3c:4d:5e gives 6
            // bytes and 17 characters, which agree; 001a2b3c4d5e has 12 characters and is refused.
            if (ni.hardwareAddress.size() * 3 - 1 != hw.size())
                errors.fail(QStringLiteral("\"%1\" must be written as 00:1a:2b:3c:4d:5e").arg(n.pathOf(QStringLiteral("hardware_address"))));
        }
        const QJsonArray addresses = n.array(QStringLiteral("addresses"));
        for (qsizetype j = 0; j < addresses.size(); ++j) {
            const QString ap = itemPath(n.pathOf(QStringLiteral("addresses")), j);
            ObjectReader a(requireObject(addresses.at(j), ap, errors), ap, errors);
            InterfaceAddress address;
            // Without "family" an address counts as IPv4, and address.family then keeps its
            // initial value.
            const QString family = a.text(QStringLiteral("family"), QStringLiteral("ipv4"));
            if (family == QLatin1String("ipv6"))
                address.family = AddressFamily::IPv6;
            else if (family != QLatin1String("ipv4"))
                errors.fail(QStringLiteral("\"%1\" must be \"ipv4\" or \"ipv6\"").arg(a.pathOf(QStringLiteral("family"))));
            address.text = a.text(QStringLiteral("address"));
            a.rejectUnknownKeys();
            ni.addresses.append(address);
        }
        n.rejectUnknownKeys();
        result.append(ni);
    }
    r.rejectUnknownKeys();
    if (m.networkError.isEmpty())
        m.interfaces = result;
}

void readHost(ObjectReader &top, MachineDescription &m, JsonErrors &errors)
{
    ObjectReader r(top.object(QStringLiteral("host")), top.pathOf(QStringLiteral("host")), errors);
    m.localHostName = r.isNull(QStringLiteral("local_host_name")) ? QString() : r.text(QStringLiteral("local_host_name"), QStringLiteral(""));
    m.model = r.text(QStringLiteral("model"), QStringLiteral(""));
    m.userName = r.text(QStringLiteral("user"), QStringLiteral(""));
    m.userGroups = r.texts(QStringLiteral("groups"));
    // The fallback applies only when the key is missing; a list that is present replaces it, even
    // an empty one.
    m.administratorGroups = r.has(QStringLiteral("admin_groups")) ? r.texts(QStringLiteral("admin_groups")) : QStringList{QStringLiteral("admin")};
    // A JSON null gives no reachability value at all, unlike an object, where a flag left out is
    // false.
    if (r.isNull(QStringLiteral("reachability"))) {
        m.reachability = std::nullopt;
    } else {
        ObjectReader a(r.object(QStringLiteral("reachability")), r.pathOf(QStringLiteral("reachability")), errors);
        m.reachability = Reachability{a.boolean(QStringLiteral("reachable"), false), a.boolean(QStringLiteral("connection_required"), false)};
        a.rejectUnknownKeys();
    }
    r.rejectUnknownKeys();
}

// Keeps the answers in list order. Relative paths, of the executable and of output files, count
// from the baseDirectory given to parseMachine.
void readToolAnswers(ObjectReader &top, MachineDescription &m, const QString &base, JsonErrors &errors)
{
    ObjectReader r(top.object(QStringLiteral("drive_tool")), top.pathOf(QStringLiteral("drive_tool")), errors);
    m.toolExecutable = resolvePath(base, r.text(QStringLiteral("executable")));
    const QJsonArray list = r.array(QStringLiteral("answers"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = itemPath(r.pathOf(QStringLiteral("answers")), i);
        ObjectReader a(requireObject(list.at(i), at, errors), at, errors);
        ToolAnswer answer;
        answer.device = a.text(QStringLiteral("device"), QStringLiteral("*"));
        answer.arguments = a.texts(QStringLiteral("arguments"));
        if (a.has(QStringLiteral("output_file")))
            answer.outputFile = resolvePath(base, a.text(QStringLiteral("output_file")));
        // An inline output is kept in outputFile's place until the machine writes it out.
        if (a.has(QStringLiteral("output"))) {
            // The keys exclude each other because both end up in outputFile. This test relies on
            // "output_file" having been read first.
            if (!answer.outputFile.isEmpty())
                errors.fail(QStringLiteral("\"%1\" has both \"output\" and \"output_file\"").arg(at));
            // The prefix marks the rest as text and not a path: the output "ok" is kept as
            // inline:ok. It must not go through resolvePath, which would take it for a relative
            // path.
            answer.outputFile = QStringLiteral("inline:") + a.text(QStringLiteral("output"));
        }
        answer.exitStatus = a.integer(QStringLiteral("exit_status"), 0);
        answer.sleepSeconds = a.number(QStringLiteral("sleep_seconds"), 0);
        answer.hang = a.boolean(QStringLiteral("hang"), false);
        a.rejectUnknownKeys();
        m.toolAnswers.append(answer);
    }
    r.rejectUnknownKeys();
}

void readRaid(ObjectReader &top, MachineDescription &m, const QString &base, JsonErrors &errors)
{
    // Set before the early return, so a machine without "raid_listing" still answers with this
    // text. It also stays when the section gives neither "output" nor "output_file".
    m.raid.output = "No AppleRAID sets found\n";
    if (!top.has(QStringLiteral("raid_listing")))
        return;
    ObjectReader r(top.object(QStringLiteral("raid_listing")), top.pathOf(QStringLiteral("raid_listing")), errors);
    if (r.has(QStringLiteral("output")))
        m.raid.output = r.text(QStringLiteral("output")).toUtf8();
    // Read after "output" and into the same buffer. A file that cannot be read fails the whole
    // description, with the reason in the message.
    if (r.has(QStringLiteral("output_file"))) {
        const QString file = resolvePath(base, r.text(QStringLiteral("output_file")));
        QString why;
        if (!readFileBounded(file, SimulatedMachine::kMaxDescriptionBytes, &m.raid.output, &why))
            errors.fail(QStringLiteral("\"%1\": cannot read %2: %3").arg(r.pathOf(QStringLiteral("output_file")), file, why));
    }
    m.raid.timedOut = r.boolean(QStringLiteral("timed_out"), false);
    // The key names the exception and the field the normal case, hence the negation: without
    // "launch_fails" the tool counts as launched.
    m.raid.launched = !r.boolean(QStringLiteral("launch_fails"), false);
    r.rejectUnknownKeys();
}

// A RAID kind's tool: {"output" | "output_file", "exit_status", "timed_out", "launch_fails"}.
void readRaidTool(ObjectReader &top, const QString &key, RaidToolResult *tool, const QString &base, JsonErrors &errors)
{
    // A missing key leaves *tool untouched. An empty object is enough to set present, with exit
    // status 0 and launched true.
    if (!top.has(key))
        return;
    ObjectReader r(top.object(key), top.pathOf(key), errors);
    tool->present = true;
    tool->output = r.text(QStringLiteral("output")).toUtf8();
    if (r.has(QStringLiteral("output_file"))) {
        const QString file = resolvePath(base, r.text(QStringLiteral("output_file")));
        QString why;
        if (!readFileBounded(file, SimulatedMachine::kMaxDescriptionBytes, &tool->output, &why))
            errors.fail(QStringLiteral("\"%1\": cannot read %2: %3").arg(r.pathOf(QStringLiteral("output_file")), file, why));
    }
    tool->exitStatus = r.integer(QStringLiteral("exit_status"), 0);
    tool->timedOut = r.boolean(QStringLiteral("timed_out"), false);
    tool->launched = !r.boolean(QStringLiteral("launch_fails"), false);
    r.rejectUnknownKeys();
}

// Reads four independent top-level keys: btrfs, lvm_report, zpool_status and raid_members. Btrfs
// entries mix ready facts with texts kept as bytes, while the two tool reports go through
// readRaidTool.
void readRaidKinds(ObjectReader &top, MachineDescription &m, const QString &base, JsonErrors &errors)
{
    const QJsonArray list = top.array(QStringLiteral("btrfs"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = itemPath(QStringLiteral("btrfs"), i);
        ObjectReader r(requireObject(list.at(i), at, errors), at, errors);
        parsers::BtrfsFacts fs;
        fs.uuid = r.text(QStringLiteral("uuid"));
        if (fs.uuid.isEmpty())
            errors.fail(QStringLiteral("\"%1.uuid\" is required").arg(at));
        fs.label = r.text(QStringLiteral("label"));
        fs.mountPoint = r.text(QStringLiteral("mount_point"));
        fs.mountedDegraded = r.boolean(QStringLiteral("mounted_degraded"), false);
        fs.dataProfile = r.text(QStringLiteral("data_profile"));
        fs.blockDevices = r.texts(QStringLiteral("block_devices"));
        const QJsonArray devices = r.array(QStringLiteral("devices"));
        for (qsizetype j = 0; j < devices.size(); ++j) {
            const QString dat = itemPath(at + QStringLiteral(".devices"), j);
            ObjectReader d(requireObject(devices.at(j), dat, errors), dat, errors);
            parsers::BtrfsFacts::Device device;
            // Without "devid" a device is numbered by its position, starting at 1: the entry at j
            // = 0 gets 1, the next one 2.
            device.devid = d.integer(QStringLiteral("devid"), int(j) + 1);
            device.missing = d.boolean(QStringLiteral("missing"), false);
            device.errorStats = d.text(QStringLiteral("error_stats")).toUtf8();
            d.rejectUnknownKeys();
            fs.devices.append(device);
        }
        fs.deviceStats = r.text(QStringLiteral("device_stats")).toUtf8();
        fs.scrubStatus = r.text(QStringLiteral("scrub_status")).toUtf8();
        r.rejectUnknownKeys();
        m.btrfs.append(fs);
    }
    readRaidTool(top, QStringLiteral("lvm_report"), &m.lvmReport, base, errors);
    readRaidTool(top, QStringLiteral("zpool_status"), &m.zpoolStatus, base, errors);
    const QJsonObject members = top.object(QStringLiteral("raid_members"));
    // A value that is not a text is reported, and the empty text stored for it goes no further, as
    // the parse fails.
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (!it.value().isString())
            errors.fail(QStringLiteral("\"raid_members.%1\" must be a text").arg(it.key()));
        m.raidMembers.insert(it.key(), it.value().toString());
    }
}

// Events stay in list order and are not sorted by "after". The name and path are read whatever the
// kind, so a sleep or wake event that carries them is not refused for unknown keys.
void readEvents(ObjectReader &top, MachineDescription &m, JsonErrors &errors)
{
    const QJsonArray list = top.array(QStringLiteral("events"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = itemPath(QStringLiteral("events"), i);
        ObjectReader r(requireObject(list.at(i), at, errors), at, errors);
        MachineDescription::TimedEvent e;
        e.after = r.number(QStringLiteral("after"), 0);
        e.kind = r.text(QStringLiteral("kind"));
        if (e.kind != QLatin1String("mount") && e.kind != QLatin1String("sleep") && e.kind != QLatin1String("wake"))
            errors.fail(QStringLiteral("\"%1\" must be \"mount\", \"sleep\" or \"wake\"").arg(r.pathOf(QStringLiteral("kind"))));
        e.mount.name = r.text(QStringLiteral("name"));
        e.mount.path = r.text(QStringLiteral("path"));
        r.rejectUnknownKeys();
        m.events.append(e);
    }
}

} // namespace

// Reads section by section, gathering failures instead of stopping at one, and decides at the end:
// a complete description, or nullopt with the first failure in *error. Only text that is not a
// JSON object ends the work early. The error pointer may be null.
std::optional<MachineDescription> parseMachine(const QByteArray &json, const QString &baseDirectory, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull() || !document.isObject()) {
        if (error)
            *error = document.isNull() ? QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString())
                                       : QStringLiteral("the description must be a JSON object");
        return std::nullopt;
    }
    // Shared by the readers of this call, so a failure deep in a nested entry is seen by the check
    // at the end.
    JsonErrors errors;
    MachineDescription m;
    QHash<QString, qsizetype> index;
    ObjectReader top(document.object(), QString(), errors);
    m.description = top.text(QStringLiteral("description"));
    m.volumeServiceAvailable = top.boolean(QStringLiteral("volume_service_available"), true);
    readVolumes(top, m, errors);
    readDescriptions(top, m, errors);
    readTree(top, m, index, errors);
    // Needs the volumes read above. Without "root_device" the volume at / supplies it, so disk1s1
    // becomes /dev/disk1s1. The loop runs on after a match, so the last such volume counts; with
    // none, rootDevice keeps its initial value.
    if (top.has(QStringLiteral("root_device"))) {
        m.rootDevice = top.text(QStringLiteral("root_device"));
    } else {
        for (const Volume &v : m.volumes)
            if (v.path == QLatin1String("/") && !v.deviceName.isEmpty())
                m.rootDevice = QStringLiteral("/dev/") + v.deviceName;
    }
    const QJsonObject paths = top.object(QStringLiteral("device_paths"));
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        bool ok = false;
        // JSON keys are texts, so the disk number has to be parsed: "2" gives 2, while "disk2"
        // clears ok and is reported.
        const int n = it.key().toInt(&ok);
        if (!ok || !it.value().isString())
            errors.fail(QStringLiteral("\"device_paths.%1\" must map a disk number to a path").arg(it.key()));
        m.devicePaths.insert(n, it.value().toString());
    }
    const QJsonObject kernel = top.object(QStringLiteral("kernel_names"));
    for (auto it = kernel.begin(); it != kernel.end(); ++it) {
        // Maps the other way round from device_paths, from name to number, so only the value needs
        // a check.
        if (!it.value().isDouble())
            errors.fail(QStringLiteral("\"kernel_names.%1\" must be a disk number").arg(it.key()));
        m.kernelNames.insert(it.key(), it.value().toInt());
    }
    // A JSON null gives nullopt, which stays distinct from a list without entries.
    if (top.isNull(QStringLiteral("power_sources"))) {
        m.powerSources = std::nullopt;
    } else {
        QList<PowerSource> sources;
        const QJsonArray list = top.array(QStringLiteral("power_sources"));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString at = itemPath(QStringLiteral("power_sources"), i);
            ObjectReader r(requireObject(list.at(i), at, errors), at, errors);
            sources.append(PowerSource{r.text(QStringLiteral("name")), r.text(QStringLiteral("state"))});
            r.rejectUnknownKeys();
        }
        m.powerSources = sources;
    }
    readNetwork(top, m, errors);
    readHost(top, m, errors);
    // Without this section the log fields keep their initial values. A section with only a path
    // describes a readable plain file.
    if (top.has(QStringLiteral("system_log"))) {
        ObjectReader r(top.object(QStringLiteral("system_log")), QStringLiteral("system_log"), errors);
        m.systemLogPath = resolvePath(baseDirectory, r.text(QStringLiteral("path")));
        const QString kind = r.text(QStringLiteral("kind"), QStringLiteral("file"));
        if (kind != QLatin1String("file") && kind != QLatin1String("journal"))
            errors.fail(QStringLiteral("\"system_log.kind\" must be \"file\" or \"journal\""));
        m.systemLogJournal = kind == QLatin1String("journal");
        m.systemLogReadable = r.boolean(QStringLiteral("readable"), true);
        r.rejectUnknownKeys();
    }
    readRaid(top, m, baseDirectory, errors);
    readRaidKinds(top, m, baseDirectory, errors);
    readToolAnswers(top, m, baseDirectory, errors);
    readEvents(top, m, errors);
    // Has to follow the last section: a new top-level key must be read above this line, or
    // descriptions using it are refused.
    top.rejectUnknownKeys();
    if (errors.failed()) {
        if (error)
            *error = errors.first();
        return std::nullopt;
    }
    return m;
}

} // namespace tq::sim
