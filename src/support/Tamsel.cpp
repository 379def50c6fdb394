/*
 * Prepares the process at start-up and records the exception that ends it. create checks the
 * support folder first and exits on a problem; otherwise it installs onTerminate, which works out
 * the exception's name and reason and passes them to exceptionHandler. That handler saves the
 * record before it shows the panel, from which there is no return.
 */
#include "support/Tamsel.h"

#include "support/Alert.h"
#include "support/DateFormat.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>

namespace tq {

namespace {

QString stackSymbols()
{
    void *frames[64];
    const int n = ::backtrace(frames, 64);
    // The array and its strings are one allocation, so a single free() releases both. On failure
    // it is null, and the list stays empty.
    char **symbols = ::backtrace_symbols(frames, n);
    QVariantList list;
    for (int k = 0; k < n && symbols; ++k)
        list.append(QString::fromLocal8Bit(symbols[k]));
    std::free(symbols);
    return describe(list);
}

// Rethrowing the current exception is the way to learn its type. When std::terminate was called
// with no exception active, the name stays "std::terminate" and the reason empty.
[[noreturn]] void onTerminate()
{
    QString name = QStringLiteral("std::terminate");
    QString reason;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            int status = 0;
            // typeid gives the class actually thrown, such as std::runtime_error, but as a mangled
            // name. If demangling fails, the mangled name is used.
            char *demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
            name = QString::fromLatin1(demangled && status == 0 ? demangled : typeid(e).name());
            std::free(demangled);
            reason = QString::fromLocal8Bit(e.what());
        } catch (...) {
            name = QStringLiteral("unknown exception");
        }
    }
    Tamsel::exceptionHandler(name, reason, describe(QVariantMap()));
}

} // namespace

QString Tamsel::checkSupportFolder(const QString &path)
{
    const QFileInfo info(path);
    // A link is refused even when it leads to a folder. It needs its own test because exists()
    // follows links and is false for a dangling one.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return makeLocalizedString("This application can not be launched because its 'Application Support' folder is not a folder but a file. Please remove the file '%@' and re-launch this app.", path);
    if (!info.exists() && !QDir().mkpath(path))
        return makeLocalizedString("This application can not be launched because the 'Application Support' can not be created at the path '%@'.\nError: %@", path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

void Tamsel::create()
{
    const QString problem = checkSupportFolder(supportDirectory());
    if (!problem.isEmpty()) {
        alertPresenter().alertAppTitled(problem, {tq::localized(QStringLiteral("OK"))});
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        std::exit(1);
    }
    std::set_terminate(onTerminate);
    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    ::srandom(unsigned(QDateTime::currentSecsSinceEpoch()));
}

void Tamsel::exceptionHandler(const QString &name, const QString &reason, const QString &extra)
{
    // The leading space separates the name from "Exception:" in the entry below.
    const QString text = makeString(" %@ %@ %@ %@", name, reason, extra, stackSymbols());
    const QString entry = makeString("Date: %@ Exception:%@", formatDate(tq_now(), DateStyle::Short, DateStyle::Short), text);
    tq_defaults_addtoarray(QStringLiteral("tamsel_exception_info"), entry, 10);
    // Written out now, because the process ends in this function and the entry would otherwise
    // depend on a later save.
    tq_defaults_synchronize();
    tq_log_level(kLogEmergency, "Fatal: uncaught exception %@ %@", name, reason);
    std::fprintf(stderr, "%s: uncaught exception %s %s\n", appName().toLocal8Bit().constData(),
                 name.toLocal8Bit().constData(), reason.toLocal8Bit().constData());
    alert_feedback_fatal(name, text); // the fatal problem-report panel, then status 1
}

} // namespace tq
