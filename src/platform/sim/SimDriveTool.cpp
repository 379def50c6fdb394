// The simulated drive tool: the description's answers are written to a table that the
// stand-in tool (src/app/simtool/sim_smartctl.cpp) reads through its --drivedb= argument, so that
// every run goes through the real external-program code.
#include "platform/sim/SimulatedMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tq::sim {

static const char *const kStandInName = "sim_smartctl";

QString SimulatedMachine::findStandInTool()
{
    const QString fromEnvironment = qEnvironmentVariable("VIGILON_SIM_DRIVE_TOOL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Beside the program (vigilon-headless in <prefix>/libexec/vigilon), in that folder seen from
    // <prefix>/bin, or in the build tree's tests/helpers seen from src/app or tests/.
    const QDir here(QCoreApplication::applicationDirPath());
    for (const char *relative : {".", "../libexec/vigilon", "helpers", "tests/helpers", "../tests/helpers", "../../tests/helpers"}) {
        const QString candidate = QDir::cleanPath(here.absoluteFilePath(QString::fromLatin1(relative) + u'/' + QLatin1String(kStandInName)));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return here.absoluteFilePath(QLatin1String(kStandInName));
}

bool SimulatedMachine::writeToolAnswers(QString *error)
{
    if (!toolDirectory_.isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a temporary folder for the drive tool's answers");
        return false;
    }
    // One answer per line: device, arguments joined by blanks, exit status, seconds to sleep,
    // hang (0 or 1), output file; separated by tabs.
    QByteArray table = "# answers of the simulated drive tool\n";
    int inlineCount = 0;
    for (ToolAnswer &answer : machine_.toolAnswers) {
        if (answer.outputFile.startsWith(QLatin1String("inline:"))) {
            const QString path = toolDirectory_.filePath(QStringLiteral("output-%1.txt").arg(++inlineCount));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(answer.outputFile.mid(7).toUtf8()) < 0) {
                if (error)
                    *error = QStringLiteral("cannot write %1").arg(path);
                return false;
            }
            answer.outputFile = path;
        }
        table += answer.device.toUtf8() + '\t' + answer.arguments.join(u' ').toUtf8() + '\t' + QByteArray::number(answer.exitStatus) + '\t'
            + QByteArray::number(answer.sleepSeconds) + '\t' + (answer.hang ? "1" : "0") + '\t' + answer.outputFile.toUtf8() + '\n';
    }
    QFile file(toolDirectory_.filePath(QStringLiteral("drivedb.h")));
    if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    return true;
}

DriveToolLocation SimulatedMachine::location() const
{
    DriveToolLocation where;
    where.executable = machine_.toolExecutable.isEmpty() ? findStandInTool() : machine_.toolExecutable;
    where.driveDatabase = toolDirectory_.filePath(QStringLiteral("drivedb.h"));
    where.workingDirectory = toolDirectory_.path();
    return where;
}

} // namespace tq::sim
