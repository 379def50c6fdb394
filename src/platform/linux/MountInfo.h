// The kernel's mount table, /proc/self/mountinfo (proc(5)). One line per mount:
//
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
//   (1)(2)(3)   (4)   (5)      (6)      (7)   (8) (9)    (10)         (11)
//
// mount id, parent id, major:minor of st_dev, root of the mount within its file system, mount
// point, mount options, optional fields up to "-", file-system type, mount source, super
// options. White space, backslashes and newlines inside paths come octal-escaped ("\040").
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tq::lnx {

struct MountEntry {
    int id = 0;
    int parentId = 0;
    unsigned major = 0, minor = 0; // of st_dev; major 0 for pseudo, network, btrfs and zfs
    QString root;                  // "/" for the whole file system, "/@home" for a subvolume
    QString mountPoint;
    QString fileSystemType;        // "ext4", "btrfs", "zfs", "fuse.sshfs"
    QString source;                // "/dev/sda2", "tank/home", "proc"
    QString superOptions;          // the file system's own: "rw,degraded,space_cache=v2"
};

// The octal escapes \ooo replaced by their bytes; the bytes read as file names are (UTF-8
// with invalid bytes kept, QFile::decodeName).
QString unescapeMountField(QByteArrayView field);

// The well-formed lines of a mountinfo text in order; *malformed (when given) counts the
// others, which are skipped.
QList<MountEntry> parseMountInfo(QByteArrayView text, int *malformed = nullptr);

// Whether path lies at or below directory, compared by whole components ("/@" does not
// contain "/@home").
bool pathIsWithin(const QString &path, const QString &directory);

} // namespace tq::lnx
