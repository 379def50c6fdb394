#include "support/Alert.h"

#include "support/Log.h"
#include "support/Text.h"

#include <QCoreApplication>

#include <atomic>

namespace tq {

namespace {

std::atomic<AlertPresenter *> installedPresenter{nullptr};

} // namespace

int LoggingAlertPresenter::alertAppTitled(const QString &message, const QStringList &buttons)
{
    Q_UNUSED(buttons);
    tq_log_level(kLogError, "Alert: %@ - %@", strippedOfNewlines(QCoreApplication::applicationName()),
                 strippedOfNewlines(message));
    tq_log_level(kLogError, "Alert: finished %li", qint64(kAlertFirstButton));
    return kAlertFirstButton;
}

AlertPresenter &alertPresenter()
{
    static LoggingAlertPresenter logging;
    AlertPresenter *presenter = installedPresenter.load();
    return presenter ? *presenter : logging;
}

void setAlertPresenter(AlertPresenter *presenter)
{
    installedPresenter.store(presenter);
}

} // namespace tq
