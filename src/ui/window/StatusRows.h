// What the window decides without drawing: the three configuration rows of the status pane,
// where each link of the status pane leads, and the support links.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

struct StatusRow {
    QString image; // "dot_ok", "dot_warning", "dot_error" or "dot_disabled"
    QString text;  // localized
};

struct StatusRowInputs {
    bool launchTargetValid = false; // the launch target can be started (core/LaunchTarget.h)
    int emailStatus = 0;            // 1 error, 2 warning, 3 O.K.
    QString emailText;
    bool loginItem = false;         // IsLoginItem()
    QString desktopProblem;         // why desktop notifications cannot be shown, or empty
};

struct StatusRows {
    StatusRow launch, email, autolaunch, desktop;
};

// Reads which enabled checks launch and e-mail from the preferences. previousEmailImage is
// kept when emailStatus is none of 1, 2, 3.
StatusRows statusRows(const StatusRowInputs &in, const QString &previousEmailImage);

// Where a link of the status pane leads: "check:NAME" to the page of that check, "settings:email",
// "settings:start" or "settings:launch" to the field on the settings pane; anything else to the
// settings pane.
struct LinkTarget {
    int pane = 0;      // 1 checks, 2 settings
    QString check;     // the check whose page opens, or empty
    QString highlight; // "email", "start" or "launch": the field drawn attention to, or empty
};
LinkTarget linkTarget(const QString &link);

// The address openURL: opens for a tag (1 support request, 2 beta versions, 3 product page);
// invalid for any other tag. Facts are the model, the system version text, our version and the
// number of our crash reports.
struct SupportFacts {
    QString model, system, version;
    int crashReports = 0;
};
QUrl urlForTag(int tag, const SupportFacts &facts);
