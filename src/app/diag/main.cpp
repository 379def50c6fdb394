// vigilon-diag: runs one check step or parser on a device or a file and prints, as JSON, what
// the application would see.
#include "app/diag/Diag.h"

#include "support/Log.h"
#include "support/Translations.h"

#include <QCoreApplication>

#include <cstdio>

// Keeps the command table, the output helpers the commands share, and the entry point. The
// registration objects in the command files fill the table before main runs; main then finds the
// first argument in it, passes on the rest and returns the handler's result as the exit status.
// JSON goes to standard output, errors and log messages to standard error, so the output can be
// piped.
std::vector<DiagCommand> &diagCommands()
{
    // Built on first use, so registrations in other files may run in any order.
    static std::vector<DiagCommand> commands;
    return commands;
}

int printJson(const QJsonDocument &document)
{
    const QByteArray text = document.toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

int diagError(const QString &message)
{
    std::fprintf(stderr, "vigilon-diag: %s\n", message.toLocal8Bit().constData());
    return 1;
}

int oneDiskNumber(const QStringList &args)
{
    bool ok = false;
    // A failed conversion leaves ok false, which separates "x" from a real 0.
    const int number = args.size() == 1 ? args.first().toInt(&ok) : -1;
    return ok && number >= 0 ? number : -1;
}

static int usage(FILE *to)
{
    std::fprintf(to, "usage: vigilon-diag COMMAND [ARGUMENTS]\n\ncommands:\n");
    // Sorts a copy, leaving the table itself in registration order.
    auto commands = diagCommands();
    std::sort(commands.begin(), commands.end(), [](const DiagCommand &a, const DiagCommand &b) { return qstrcmp(a.name, b.name) < 0; });
    for (const DiagCommand &c : commands)
        std::fprintf(to, "  %-10s %s\n", c.name, c.usage);
    return to == stderr ? 1 : 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vigilon"));
    tq::installTranslations();
    // Log messages go to standard error only: a diagnostic run leaves the user's log file alone.
    tq::setSystemLogSink([](tq::SystemLogType, const QString &message) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage(stderr);
    const QString name = args.takeFirst();
    if (name == QLatin1String("-h") || name == QLatin1String("--help") || name == QLatin1String("help"))
        return usage(stdout);
    for (const DiagCommand &c : diagCommands())
        if (name == QLatin1String(c.name))
            return c.run(args);
    std::fprintf(stderr, "vigilon-diag: unknown command '%s'\n", name.toLocal8Bit().constData());
    return usage(stderr);
}
