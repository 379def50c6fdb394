// Whether desktop notifications can be shown on this session: the reason of the last failure,
// empty while they are shown (or none was tried yet). A change is announced as a
// "checkPerformed" notification, so that the tooltip and the status pane say it at once.
#pragma once

#include <QString>

QString desktopNotificationProblem();
void setDesktopNotificationProblem(const QString &reason);
