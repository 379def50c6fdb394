// Drive-tool runs go through the real external-program code, against the stand-in tool that
// answers what the simulated machine names.
#include "disks/DriveToolRun.h"
#include "simulated.h"

#include "support/Task.h"
#include "support/log_capture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Latin-1 maps each byte to one character, so decoding cannot fail. A file that won't open fails
// the expectation but lets the test run on with an empty string, which any output contains, so
// this expectation is what reveals a missing example file.
QString fileText(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(file.readAll());
}

} // namespace

TEST(DriveTool, CommandLine)
{
    Simulated sim = Simulated::example("nvme.json");
    // This has to be an ASSERT, because machine() dereferences a pointer that is null when the
    // example could not be loaded.
    ASSERT_TRUE(sim.valid());
    const tq::DriveToolLocation tool = sim.machine().location();
    // The machine is not passed in: the command takes its tool and database paths from the
    // simulated machine in use, so sim must stay alive. The options for the use stand between the
    // fixed ones and the device name, which is built from the number: 1 gives "disk1".
    const QStringList command = driveToolCommand(1, driveToolArguments(DriveToolUse::StartShortSelfTest));
    EXPECT_EQ(command, (QStringList{tool.executable, "--tolerance=permissive", "--drivedb=" + tool.driveDatabase, "--smart=on", "-t", "short",
                                    "disk1"}));
    const std::pair<DriveToolUse, QStringList> uses[] = {
        {DriveToolUse::StartLongSelfTest, {"-t", "long"}},
        {DriveToolUse::SelfTestLog, {"-l", "selftest"}},
        {DriveToolUse::Capabilities, {"-c"}},
        {DriveToolUse::AllInformation, {"-a"}},
    };
    for (const auto &[use, arguments] : uses)
        EXPECT_EQ(driveToolArguments(use), arguments);
}

TEST(DriveTool, AnswersOfTheSimulatedMachine)
{
    Simulated sim = Simulated::example("failing-boot.json");
    ASSERT_TRUE(sim.valid());
    ASSERT_TRUE(QFileInfo(sim.machine().location().executable).isExecutable()) << "build the target sim_smartctl";
    struct Case {
        int disk;
        DriveToolUse use;
        QString output; // the whole output, or a part of it
        int exitStatus;
    };
    // A non-zero exit status such as 216 or 2 is an answer of the tool, not a failed launch, so
    // these cases still expect launched to be true.
    const Case cases[] = {
        {0, DriveToolUse::AllInformation, fileText(exampleMachinePath("outputs/ata-failing-a.txt")), 216},
        {1, DriveToolUse::AllInformation, fileText(exampleMachinePath("outputs/ata-healthy-a.txt")), 0},
        {1, DriveToolUse::StartShortSelfTest, "Testing has begun.", 0},
        {0, DriveToolUse::Capabilities, "Self-test execution status:      (   0)", 0}, // the answer for any device
        {7, DriveToolUse::AllInformation, "Smartctl open device: disk7 failed: No such device", 2},
    };
    for (const Case &c : cases) {
        const DriveToolResult run = runDriveTool(c.disk, c.use);
        EXPECT_TRUE(run.launched);
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.output.contains(c.output)) << run.commandLine().toStdString() << "\n" << run.output.toStdString();
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.commandLine().toStdString();
    }
}

TEST(DriveTool, HangingToolIsEndedAtTheLimitWithWhatItWrote)
{
    Simulated sim = Simulated::example("slow-drive.json");
    ASSERT_TRUE(sim.valid());
    // The third argument is the time limit. A run ended by it still counts as launched, and the
    // text written before the end must be kept.
    const DriveToolResult run = runDriveTool(0, DriveToolUse::SelfTestLog, 0.2);
    EXPECT_TRUE(run.launched);
    EXPECT_TRUE(run.timedOut);
    EXPECT_TRUE(run.output.startsWith("smartctl 7.3 2022-02-28")) << run.output.toStdString();
}

TEST(DriveTool, SlowToolWithoutLimitIsWaitedFor)
{
    Simulated sim = Simulated::example("slow-drive.json");
    ASSERT_TRUE(sim.valid());
    // A limit of 0 means no limit, not an immediate end: the tool is slow, yet its output arrives
    // and timedOut stays false.
    const DriveToolResult run = runDriveTool(0, DriveToolUse::AllInformation, 0);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.output.contains("ATTRIBUTE_NAME"));
}

TEST(DriveTool, OutputIsReadAsSevenBitAscii)
{
    Simulated sim = Simulated::fromJson(R"({"drive_tool": {"answers": [
        {"arguments": ["-a"], "output": "Model: Caf\u00e9 Disk\n", "exit_status": 4}]}})");
    ASSERT_TRUE(sim.valid());
    const DriveToolResult run = runDriveTool(3, DriveToolUse::AllInformation);
    // "é" is two bytes in UTF-8, neither of them ASCII.
    EXPECT_EQ(run.output, QString("Model: Caf") + QChar(QChar::ReplacementCharacter) + QChar(QChar::ReplacementCharacter) + " Disk\n");
    EXPECT_EQ(run.exitStatus, 4);
}

// A machine without smartmontools is told so once, with how to install it, not a failed
// system capability per disk and run; a tool that is there but cannot be started is a launch
// failure as before.
TEST(DriveTool, MissingToolIsSaidOnceAndAToolThatCannotStartIsALaunchFailure)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("smartctl");
    {
        // The block closes the file before the tool is run. This flushes the buffered bytes, and
        // Linux refuses to execute a file that is still open for writing.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The literal is split because E is a hexadecimal digit and would otherwise become part of
        // the \x7f escape. The file starts like an ELF program, but no valid header follows, so it
        // cannot be started.
        file.write("\x7f" "ELF but not really");
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    struct Case {
        QString executable;
        int reported; // launch failures
        int told;     // lines about smartmontools
    };
    // Both counts cover the two runs of a case: the missing tool gives one line in total and no
    // launch failure, the broken one a launch failure per run and no line.
    const Case cases[] = {
        {"/nonexistent/vigilon/smartctl", 0, 1},
        {broken, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        Simulated sim = Simulated::fromJson(R"({"drive_tool": {"executable": ")" + c.executable.toUtf8() + R"("}})");
        ASSERT_TRUE(sim.valid());
        int reported = 0;
        // The handler refers to a local variable of this pass, so it must be removed before the
        // pass ends. The checks in between are EXPECTs, which do not leave the function, so the
        // removal below is reached.
        tq::setLaunchFailureHandler([&] { ++reported; });
        LogCapture log;
        // Two disks are needed to tell "once" from "once per run".
        for (int disk : {0, 1}) {
            const DriveToolResult run = runDriveTool(disk, DriveToolUse::AllInformation);
            EXPECT_FALSE(run.launched);
            EXPECT_TRUE(run.output.isEmpty());
        }
        tq::setLaunchFailureHandler(nullptr);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(log.all().filter("sudo apt install smartmontools").size(), c.told) << log.all().join('\n').toStdString();
    }
}
