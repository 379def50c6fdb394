// The non-modal alert windows. Their positions were first drawn with the origin at the lower
// left corner of the content (title at y = H - 30, message at y = 50, icon at y = H - 80,
// button at y = 12, check box at y = 55); Qt counts from the top, so each y here is
// H - (y + height) of that drawing.
#include "support/Alert.h"

#include "support/Log.h"
#include "support/Loop.h"
#include "support/Text.h"

namespace tq {

namespace {

// Example with height = 130: the title (y = 100, h = 17) gets top 130 - 117 = 13, and the button
// (y = 12, h = 30) gets top 130 - 42 = 88.
QRect fromLowerLeft(int height, int x, int y, int w, int h) { return QRect(x, height - (y + h), w, h); }

// Runs the presenter directly when already on the main thread; otherwise the work is queued and
// the caller goes on before the window exists.
void show(const NonModalAlert &alert, std::function<void(bool)> onButton)
{
    // The alert is captured by value because queued work can run after the caller's strings are
    // gone. Moving onButton out leaves the closure without its callback, so the work must run once
    // at most.
    Work work = [alert, onButton = std::move(onButton)]() mutable {
        alertPresenter().showNonModal(alert, std::move(onButton));
    };
    if (mainLoop().isMainThread())
        work();
    else
        dispatch_async_main(std::move(work));
}

} // namespace

NonModalLayout nonModalAlertLayout(int measuredTextHeight, bool withCheckbox)
{
    NonModalLayout layout;
    // The constants leave the message 10 points more than its measured height: h = 80 gives H =
    // 180 and a message height of 90. With a check box H is 200, and 200 - 110 is 90 again. Change
    // them together with the rectangles below.
    const int H = withCheckbox ? qMax(measuredTextHeight, 50) + 120 : qMax(measuredTextHeight, 30) + 100;
    layout.window = QSize(420, H);
    layout.title = fromLowerLeft(H, 100, H - 30, 300, 17);
    layout.icon = fromLowerLeft(H, 20, H - 80, 64, 64);
    layout.button = fromLowerLeft(H, 315, 12, 90, 30);
    if (withCheckbox) {
        // The message's top edge comes out at 40 in both branches, since H cancels: H - (70 + H -
        // 110) here and H - (50 + H - 90) below.
        layout.message = fromLowerLeft(H, 97, 70, 300, H - 110);
        layout.checkbox = fromLowerLeft(H, 105, 55, 310, 24);
    } else {
        layout.message = fromLowerLeft(H, 97, 50, 300, H - 90);
    }
    return layout;
}

void alert_nonmodal(const QString &title, const QString &message, const QString &button)
{
    alert_nonmodal_customicon_block(title, message, button, QString(), nullptr);
}

void alert_nonmodal_customicon(const QString &title, const QString &message, const QString &button,
                               const QString &iconPath)
{
    alert_nonmodal_customicon_block(title, message, button, iconPath, nullptr);
}

void alert_nonmodal_customicon_block(const QString &title, const QString &message, const QString &button,
                                     const QString &iconPath, std::function<void()> completion)
{
    // Logged on the calling thread before the window is handed over, so the entry does not depend
    // on a presenter drawing anything.
    tq_log_level(kLogError, "Alert: nonmodal  %@ - %@", strippedOfNewlines(title), strippedOfNewlines(message));
    NonModalAlert alert;
    alert.title = title;
    alert.message = message;
    alert.button = button;
    alert.iconPath = iconPath;
    // This window has no check box, so the state is dropped. The shorter forms pass nullptr, which
    // becomes an empty std::function; calling that would throw, hence the test.
    show(alert, [completion = std::move(completion)](bool) {
        if (completion)
            completion();
    });
}

void alert_nonmodal_checkbox(const QString &title, const QString &message, const QString &button,
                             const QString &checkboxTitle, bool state, std::function<void(bool)> completion)
{
    tq_log_level(kLogError, "Alert: nonmodal checkbox %@ - %@", strippedOfNewlines(title), strippedOfNewlines(message));
    NonModalAlert alert;
    alert.title = title;
    alert.message = message;
    alert.button = button;
    alert.hasCheckbox = true;
    alert.checkboxTitle = checkboxTitle;
    alert.checkboxState = state;
    show(alert, [completion = std::move(completion)](bool checked) {
        if (completion)
            completion(checked);
    });
}

} // namespace tq
