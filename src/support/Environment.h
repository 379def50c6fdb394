// Facts about the application and its folders on this machine.
#pragma once

#include <QString>

#include <functional>

namespace tq {

QString appName();             // "Vigilon"
QString appBundleIdentifier(); // "com.quorvex.Vigilon"
QString appVersionString();
// The build number: from the version "a.b.c" as a * 10000 + b * 100 + c (0.1.0 is 100), so
// that an update feed's build numbers grow with the versions.
qint64 appBuildNumber();
// $XDG_DATA_HOME/Vigilon (default ~/.local/share/Vigilon): log file, history, icon overrides;
// the files folder where one is set.
QString supportDirectory();
// One folder for the log, the history and the settings in place of the user's own: a simulated
// run keeps its files there, apart from the real ones. Empty (the default): the user's folders.
// Set before anything reads a path.
void setFilesFolder(const QString &folder);
QString filesFolder();
// The installed resources (<prefix>/share/vigilon), or the source tree's when run from the build.
QString resourceDirectory();
qint64 processIdentifier();

// The running executable's path.
QString appExecutablePath();
// SHA-1 of a file's bytes as 40 lowercase hexadecimal digits; "NoFile" when it cannot be read.
QString fileChecksumSHA(const QString &path);
QString appChecksumSHA();
// The first 10 digits of appChecksumSHA. The program is one executable without frameworks of
// its own (the Qt and system libraries belong to the distribution), so nothing follows.
QString appChecksumIncludingFrameworksSHA();
// The operating system: PRETTY_NAME of /etc/os-release (else Qt's product name) and the kernel.
QString osVersionText();
// The processor architecture the program runs on ("x86_64", "arm64").
QString cpuArchitectureText();

// Host information (the hardware model, the administrator test, the network hardware address)
// lives above this library; the application installs it at start-up. Without it the model is
// empty, the user counts as administrator and the address's checksum is "N/A".
struct HostInformationHooks {
    std::function<QString()> machineType;
    std::function<bool()> isUserAdmin;
    std::function<QString()> macAddress;
};
void setHostInformation(HostInformationHooks hooks); // empty hooks: not present
QString _machineType();
bool _isUserAdmin();
// SHA-1 in hex of the network hardware address, or "N/A".
QString hardwareAddressChecksum();

} // namespace tq
