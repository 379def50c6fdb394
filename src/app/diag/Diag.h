// vigilon-diag: each subcommand lives in its own file and registers itself here.
#pragma once

#include <QJsonDocument>
#include <QStringList>

#include <vector>

struct DiagCommand {
    const char *name;
    const char *usage;   // one line: arguments and what it prints
    int (*run)(const QStringList &args);
};

std::vector<DiagCommand> &diagCommands();

struct DiagRegistration {
    explicit DiagRegistration(const DiagCommand &command) { diagCommands().push_back(command); }
};

// Prints a JSON document on standard output, indented, and returns 0.
int printJson(const QJsonDocument &document);
// Prints an error on standard error and returns the exit status 1.
int diagError(const QString &message);
// The one disk number the arguments hold ("status 0"); -1 when they hold anything else.
int oneDiskNumber(const QStringList &args);
// Whether disk N is one that 'vigilon-diag disks' lists (the disks Vigilon watches); otherwise
// prints why, with the disks there are, and returns false. A loop device or a USB stick has a
// number of its own but is no such disk.
bool listedDisk(const char *command, int number);
