// The export of Vigilon's readings after every check run: the text is made anew once per
// turn of the main loop in which a check ended, written to "vigilon.prom" in the folder the
// setting "metrics_textfile_folder" names (none when empty), and kept for the /metrics endpoint.
//
// A folder that cannot be written to is logged once (Error) with the reason, again only when
// the reason changes, and its recovery at Notice; the checks go on as before.
#pragma once

#include "export/MetricsServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class Vigilon;

namespace metrics {

inline const QString kTextfileFolderKey = QStringLiteral("metrics_textfile_folder");

class MetricsExporter : public QObject {
    Q_OBJECT
public:
    explicit MetricsExporter(Vigilon &controller, QObject *parent = nullptr);
    ~MetricsExporter() override;

    // Makes the text now and writes the file where the setting says.
    void exportNow();
    QByteArray text() const { return text_; }

    // The /metrics endpoint. A failure (the port in use) is logged and tried again every minute;
    // the monitor runs on meanwhile. Returns whether it listens now.
    bool startEndpoint(const ListenAddress &where);
    quint16 endpointPort() const;

    // What the last write of the file did: empty after success or when no folder is set.
    QString lastWriteError() const { return lastError_; }

private:
    void scheduleExport();
    void tryListen();

    Vigilon &controller_;
    QDateTime started_;
    QByteArray text_;
    quint64 observer_ = 0;
    bool pending_ = false;
    QString lastError_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<MetricsServer> server_;
    ListenAddress where_;
    QString listenError_;
};

} // namespace metrics
