// The metrics file in its folder: written whole and readable for the collector, and each bad
// folder (missing, not a folder, a symbolic link, read-only, full) refused with its reason,
// leaving the last good file as it was and no temporary file behind. A read-only file system
// cannot be mounted without privileges: a folder without write permission stands in for it (the
// same failure of creating the temporary file, EACCES instead of EROFS).
#include "export/Textfile.h"

#include "support/file_size_limit.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of a folder, hidden ones too.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs as another user for the file system while it lives: root's permission checks are those of
// "nobody" then (setfsuid drops CAP_DAC_OVERRIDE for this thread), so a folder's mode binds.
class AsNobodyForFiles {
public:
    AsNobodyForFiles() : root_(::geteuid() == 0)
    {
        if (root_)
            ::setfsuid(65534);
    }
    ~AsNobodyForFiles()
    {
        if (root_)
            ::setfsuid(0);
    }

private:
    bool root_;
};

} // namespace

TEST(MetricsTextfile, WrittenWholeAndReadableByOthers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const metrics::WriteOutcome first = metrics::writeAtomically(dir.path(), "vigilon_build_info 1\n");
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const metrics::WriteOutcome second = metrics::writeAtomically(dir.path(), "vigilon_build_info 2\n");
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    const QString path = dir.filePath(QStringLiteral("vigilon.prom"));
    EXPECT_EQ(readAll(path), QByteArray("vigilon_build_info 2\n"));
    EXPECT_EQ(entries(dir.path()), QStringList{"vigilon.prom"});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(MetricsTextfile, BadFoldersAreRefusedWithTheirReason)
{
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    QFile(plainFile).open(QIODevice::WriteOnly);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    const struct {
        const char *name;
        QString folder;
        const char *reason;
        const char *problem; // as the settings pane says it
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("nothing/here")), "does not exist", "This folder does not exist."},
        {"a file", plainFile, "is not a folder", "This is not a folder."},
        {"a symbolic link", link, "is a symbolic link to", "This is a symbolic link to "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const metrics::WriteOutcome outcome = metrics::writeAtomically(c.folder, "x 1\n");
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.contains(QString::fromLatin1(c.reason))) << outcome.error.toStdString();
        EXPECT_TRUE(metrics::folderProblem(c.folder).startsWith(QString::fromLatin1(c.problem)))
            << metrics::folderProblem(c.folder).toStdString();
    }
    EXPECT_EQ(metrics::folderProblem(elsewhere.path()), QString());
    // The link's target got nothing.
    EXPECT_TRUE(entries(elsewhere.path()).isEmpty());
}

TEST(MetricsTextfile, ReadOnlyFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // reachable for anyone
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    metrics::WriteOutcome outcome;
    QString problem;
    {
        AsNobodyForFiles nobody;
        outcome = metrics::writeAtomically(folder, "x 1\n");
        problem = metrics::folderProblem(folder);
    }
    EXPECT_EQ(problem, QStringLiteral("Vigilon may not create files in this folder."));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("cannot create a file in"))) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("Permission denied"))) << outcome.error.toStdString();
    EXPECT_TRUE(entries(folder).isEmpty());
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

// A full disk, stood in for by the process's file-size limit: the write fails part-way, the file
// of the last run stays whole, and the partial temporary file is removed.
TEST(MetricsTextfile, FullDiskKeepsTheLastFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(metrics::writeAtomically(dir.path(), "vigilon_build_info 1\n").ok);
    metrics::WriteOutcome outcome;
    {
        testing_support::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        outcome = metrics::writeAtomically(dir.path(), QByteArray(10000, '#'));
    }
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("cannot write"))) << outcome.error.toStdString();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("vigilon.prom"))), QByteArray("vigilon_build_info 1\n"));
    EXPECT_EQ(entries(dir.path()), QStringList{"vigilon.prom"});
}

// The folder's path passes through a folder another user may write to: that user could turn the
// path elsewhere between two uses, so the folder is refused, saying which part is at fault, and
// nothing is written. A sticky folder (/tmp) is fine for an entry of the process's own user.
TEST(MetricsTextfile, FolderWhosePathAnotherUserCanChangeIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString open = dir.filePath(QStringLiteral("open"));
    const QString folder = open + QStringLiteral("/textfile");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const metrics::WriteOutcome outcome = metrics::writeAtomically(folder, "x 1\n");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("another user can change %1, a folder on the way to %2").arg(open, folder))) << outcome.error.toStdString();
    EXPECT_TRUE(metrics::folderProblem(folder).startsWith(QStringLiteral("Another user can change %1, a folder on the way").arg(open)))
        << metrics::folderProblem(folder).toStdString();
    EXPECT_TRUE(entries(folder).isEmpty());

    // Sticky: only the owner of an entry may rename it.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
    EXPECT_TRUE(metrics::writeAtomically(folder, "x 1\n").ok);
    if (::geteuid() == 0) {
        // Root's monitor, a folder in a sticky folder owned by another user: that user may rename it.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_FALSE(metrics::writeAtomically(folder, "x 2\n").ok);
        // A folder of its own in a folder of another user (Debian's /var/lib/prometheus).
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(open).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
        EXPECT_FALSE(metrics::writeAtomically(folder, "x 3\n").ok);
        EXPECT_EQ(readAll(folder + QStringLiteral("/vigilon.prom")), QByteArray("x 1\n"));
    }
}
