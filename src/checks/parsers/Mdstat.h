// Linux md arrays from /proc/mdstat, and their rendering in the disk utility's RAID listing
// grammar so that the R.A.I.D. check reads one format on every machine.
//
//   Personalities : [raid1] [raid6] [raid5] [raid4]
//   md6 : active raid1 sdb2[2] sda2[0](F) sdc1[3](S)
//         195310144 blocks [2/1] [U_]
//         [=>...................]  recovery =  8.5% (16775552/195310144) finish=17.0min speed=259783K/sec
//
//   unused devices: <none>
//
// How a set's "Status:" line reads (the check looks for Online, Degraded, Offline):
//
//   inactive array                              Offline
//   a member missing ("_" in [U_], fewer working
//   than wanted) or a member marked (F)          Degraded, with the recovery or reshape running
//   every member up, also during a resync (after
//   an unclean shutdown or the array's creation),
//   a reshape, a check or a repair (the periodic
//   scrub), or with a resync that waits          Online, with what runs: "Online (resync 12.5%)"
//   a state md does not document ("invalid")    Unknown
//
// Words taken over from mdstat (the state, the progress) are written in lower case, so that
// they can never read as one of the check's three words.
//
// An inactive container of external metadata ("super external:imsm", "external:ddf") is not a
// set: firmware RAID keeps it inactive by design and lists its volumes as arrays of their own
// ("super external:/md127/0"), so it is left out of the listing.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace parsers {

struct MdMember {
    QString device;      // kernel name: "sda1", "nvme0n1p2"
    int number = -1;     // the descriptor number in brackets
    bool failed = false; // (F)
    bool spare = false;  // (S)
    bool writeMostly = false; // (W)
    bool journal = false;     // (J)
    bool replacement = false; // (R)
};

struct MdArray {
    QString name;          // "md0", "md_d0"
    QString state;         // "active", "inactive", or the word md printed instead
    QString readOnly;      // "read-only", "auto-read-only", or empty
    QString level;         // "raid1", "linear", ...; empty when md does not say (inactive)
    QList<MdMember> members;
    int wantedMembers = -1;  // n of [n/m]; -1 when absent (raid0, linear, inactive)
    int workingMembers = -1; // m of [n/m]
    QString memberMap;       // "UU_" of [UU_]
    QString syncAction;      // "recovery", "resync", "reshape", "check", "repair"; empty
    QString syncProgress;    // "8.5%", or "DELAYED" / "PENDING"
    QString superblock;      // what follows "super " on the size line: "1.2", "external:imsm"

    bool isContainer() const;
    bool isDegraded() const;
    // The text after "Status:" in the listing, as the table above says.
    QString listingStatus() const;
};

// Whether a text is /proc/mdstat rather than a RAID listing: a "Personalities :" line or an
// "mdN : active|inactive" line.
bool looksLikeMdstat(QStringView text);

QList<MdArray> parseMdstat(QStringView text);

// The listing of the arrays, containers left out, in the order /proc/mdstat gives them. The
// text is 7-bit ASCII (other characters become '?'), so the check always accepts it; an empty
// /proc/mdstat gives a listing of 0 sets.
QString renderRaidListing(const QList<MdArray> &arrays);

// What the R.A.I.D. check reads from the listing program's output: /proc/mdstat (as
// looksLikeMdstat recognises it) rendered as a listing, any other output unchanged. An empty
// output stays empty, which the check treats as a failed run; a machine without md arrays
// that should report "no sets" instead gives renderRaidListing({}).
QByteArray raidListingFromOutput(QByteArrayView output);

} // namespace parsers
