// The application launched on a problem ("notification_launch_url"): whether it can be started.
// One rule for the launch channel's warning in the controller, the status pane's row and the
// settings pane's message: a desktop entry, or a regular file that may be executed.
#pragma once

#include <QString>
#include <QUrl>

struct LaunchTarget {
    enum State {
        None,         // nothing chosen
        Missing,      // not a local file, or the file is gone
        NotStartable, // neither a desktop entry nor an executable file
        Usable,
    };
    State state = None;
    QUrl url;
    QString path; // the local path, or the address as text when it is not a local file

    // What is wrong with it, for the settings pane; empty for None and Usable.
    QString problem() const;
};

LaunchTarget launchTarget(const QUrl &url);
// The target of "notification_launch_url".
LaunchTarget configuredLaunchTarget();
