/*
 * Checks how the Exec line of a desktop entry becomes an argument list, with quotes and escapes
 * resolved and no shell involved; without an Exec line the list is empty.
 */
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntry, ExecLineIsSplitWithoutAShellAndFieldCodesDropped)
{
    struct Row {
        const char *contents;
        QStringList expected;
    } rows[] = {
        {"[Desktop Entry]\nName=Editor\nExec=gedit %U\n", {"gedit"}},
        {"[Desktop Entry]\nExec=\"/opt/My App/run\" --flag \"two words\" 100%%\n", {"/opt/My App/run", "--flag", "two words", "100%"}},
        {"[Desktop Entry]\nExec=sh -c \"echo \\\"hi\\\"; rm -rf x\"\n", {"sh", "-c", "echo \"hi\"; rm -rf x"}},
        {"[Desktop Action New]\nExec=other\n[Desktop Entry]\nExec=main --new\n", {"main", "--new"}},
        {"[Desktop Entry]\nExec=first\n[Desktop Action New]\nExec=other\n", {"first"}},
        {"[Desktop Entry]\nName=No command\n", {}},
        {"", {}},
    };
    // An Exec in another group is ignored whether that group comes before or after [Desktop
    // Entry].
    for (const Row &r : rows)
        EXPECT_EQ(tq::desktopEntryExecCommand(r.contents), r.expected) << r.contents;
}

} // namespace
