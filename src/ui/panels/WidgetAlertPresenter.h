// The panels on Qt Widgets. installWidgetAlertPresenter() makes every tq::alert… call show a
// real panel, opens addresses (mail, web pages) with the desktop's handler, and gives problem
// reports the host's facts. Call once after the QApplication exists, on the main thread.
#pragma once

#include "support/Alert.h"

class WidgetAlertPresenter final : public tq::AlertPresenter {
public:
    tq::AlertAnswer runModal(const tq::AlertRequest &request) override;
    void showNonModal(const tq::NonModalAlert &alert, std::function<void(bool)> onButton) override;
};

void installWidgetAlertPresenter();
// Back to logging only (tests, shut-down).
void uninstallWidgetAlertPresenter();

// The menu's "Send Support Request…": with the Alt key held the preferences go along.
void sendSupportRequestFromMenu(const QString &request = {});
