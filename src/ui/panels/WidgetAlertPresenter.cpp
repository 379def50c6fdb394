/*
 * Connects the alert functions of tq with the widget panels. A modal request waits for
 * TypingGuard, runs an AlertPanel and returns its answer; a non-modal one is created, centred on
 * the primary screen and shown at once, without the keyboard if the user is typing. Installing
 * hands over a presenter that lives until the program ends.
 */
#include "ui/panels/WidgetAlertPresenter.h"

#include "core/ReportHostInformation.h"
#include "support/SupportMail.h"
#include "ui/panels/AlertPanel.h"
#include "ui/panels/NonModalAlertWindow.h"
#include "ui/panels/TypingGuard.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>

tq::AlertAnswer WidgetAlertPresenter::runModal(const tq::AlertRequest &request)
{
    // A modal panel would take every key: it waits until the user is not typing elsewhere.
    TypingGuard::instance().waitUntilFree();
    AlertPanel panel(request);
    panel.exec();
    return panel.answer();
}

void WidgetAlertPresenter::showNonModal(const tq::NonModalAlert &alert, std::function<void(bool)> onButton)
{
    auto *window = new NonModalAlertWindow(alert, std::move(onButton));
    if (QScreen *screen = QApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // A window beside the others: while the user types in a field it shows without the keyboard.
    if (TypingGuard::instance().userIsTyping()) {
        // Has to be set before show(), and activateWindow() is left out here, or the field would
        // lose the keyboard.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {
WidgetAlertPresenter &presenter()
{
    static WidgetAlertPresenter instance;
    return instance;
}
} // namespace

void installWidgetAlertPresenter()
{
    // Creates the guard now, so that its event filter already sees the keys pressed before the
    // first panel.
    TypingGuard::instance();
    tq::setAlertPresenter(&presenter());
    tq::setURLOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    installHostInformationForReports();
}

void uninstallWidgetAlertPresenter()
{
    tq::setAlertPresenter(nullptr);
    tq::setURLOpener(nullptr);
}

void sendSupportRequestFromMenu(const QString &request)
{
    tq::sendSupportRequestMail(request, QApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
}
