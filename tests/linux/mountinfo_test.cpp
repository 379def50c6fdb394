// The kernel's mount table: fields, optional fields, octal escapes, and lines that are not one.
#include "platform/linux/MountInfo.h"

#include <gtest/gtest.h>

using namespace tq::lnx;

// The optional fields run from none to several up to the lone hyphen, so type and source must be
// found from the hyphen and not by position: the third line has two of them, the fourth has one
// and the others have none.
TEST(MountInfo, FieldsOfEachLine)
{
    // The first two lines as this build machine's kernel wrote them; the others as proc(5)
    // documents the optional fields and the escapes.
    const QByteArray text = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard,no_prefetch_block_bitmaps\n"
                            "26 23 0:24 / /dev/pts rw,relatime - devpts devpts rw,mode=600,ptmxmode=000\n"
                            "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 propagate_from:2 - ext3 /dev/root rw,errors=continue\n"
                            "40 27 8:17 / /media/ada/My\\040Disk\\011(old) rw,nosuid shared:9 - vfat /dev/sdb1 rw\n"
                            "41 27 0:50 / /srv/back\\134slash rw - fuse.sshfs ada@host:/home/a\\040b rw\n"
                            "42 27 0:51 / /mnt/new\\012line rw - tmpfs tmpfs rw\n";
    struct Expected {
        int id, parent;
        unsigned major, minor;
        QString root, mountPoint, type, source;
    };
    // Escapes are three octal digits: \040 is a space, \011 a tab, \134 a backslash and \012 a
    // newline. They are decoded in the source as well as in the mount point, and after the line is
    // split, or the space in "My Disk" would shift the fields.
    const QList<Expected> expected = {
        {27, 1, 254, 0, "/", "/", "ext4", "/dev/vda"},
        {26, 23, 0, 24, "/", "/dev/pts", "devpts", "devpts"},
        {36, 35, 98, 0, "/mnt1", "/mnt2", "ext3", "/dev/root"},
        {40, 27, 8, 17, "/", "/media/ada/My Disk\t(old)", "vfat", "/dev/sdb1"},
        {41, 27, 0, 50, "/", "/srv/back\\slash", "fuse.sshfs", "ada@host:/home/a b"},
        {42, 27, 0, 51, "/", "/mnt/new\nline", "tmpfs", "tmpfs"},
    };
    // A value other than the expected one, so that 0 shows that the parser wrote it.
    int malformed = -1;
    const QList<MountEntry> entries = parseMountInfo(text, &malformed);
    EXPECT_EQ(malformed, 0);
    ASSERT_EQ(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MountEntry &e = entries[i];
        const Expected &x = expected[i];
        SCOPED_TRACE(x.mountPoint.toStdString());
        EXPECT_EQ(e.id, x.id);
        EXPECT_EQ(e.parentId, x.parent);
        EXPECT_EQ(e.major, x.major);
        EXPECT_EQ(e.minor, x.minor);
        EXPECT_EQ(e.root, x.root);
        EXPECT_EQ(e.mountPoint, x.mountPoint);
        EXPECT_EQ(e.fileSystemType, x.type);
        EXPECT_EQ(e.source, x.source);
    }
}

TEST(MountInfo, LinesThatAreNotMountsAreSkippedAndCounted)
{
    // The count is 4, not 5, because the empty line is skipped without being counted. The last
    // line is kept: \04 has two digits where an escape needs three, so it stays as text, and the
    // missing final newline does not lose the line.
    const QByteArray text = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                            "\n"
                            "28 27 8:1 / /boot rw,relatime ext4 /dev/sda1 rw\n"   // no separator
                            "29 27 8:x / /data rw - ext4 /dev/sda2 rw\n"          // bad device number
                            "30 27 8:3 / relative rw - ext4 /dev/sda3 rw\n"      // not a path
                            "31 27 8:4 / /x rw -\n"                              // cut short
                            "32 27 8:5 / /tail\\04 rw - ext4 /dev/sda5 rw";       // no final newline, stray backslash
    int malformed = 0;
    const QList<MountEntry> entries = parseMountInfo(text, &malformed);
    EXPECT_EQ(malformed, 4);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[1].mountPoint, "/tail\\04");
}

// A plain prefix test would take /@home for something inside /@; the match has to end at a slash
// or at the end of the path. The root is the exception, since it ends with its own slash.
TEST(MountInfo, PathWithinByWholeComponents)
{
    EXPECT_TRUE(pathIsWithin("/data/x", "/"));
    EXPECT_TRUE(pathIsWithin("/data/x", "/data"));
    EXPECT_TRUE(pathIsWithin("/data", "/data"));
    EXPECT_FALSE(pathIsWithin("/@home", "/@"));
    EXPECT_FALSE(pathIsWithin("/", "/data"));
}
