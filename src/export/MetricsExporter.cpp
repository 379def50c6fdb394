/*
 * Carries the results of the checks to the text file and the /metrics endpoint. A check-performed
 * notification queues one export on the main queue; exportNow() then renders a fresh snapshot into
 * text_, which both outlets use. The endpoint is separate: startEndpoint() creates the server and
 * tryListen() repeats until it listens. Queued blocks share the alive_ flag, so they do nothing
 * once the exporter is destroyed.
 */
#include "export/MetricsExporter.h"

#include "core/Vigilon.h"
#include "export/Metrics.h"
#include "export/Textfile.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"

namespace metrics {

namespace {
constexpr float kListenRetrySeconds = 60;
} // namespace

MetricsExporter::MetricsExporter(Vigilon &controller, QObject *parent)
    : QObject(parent), controller_(controller), started_(tq::tq_now())
{
    observer_ = tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [this] { scheduleExport(); });
    exportNow(); // the version and start time are known at once
}

MetricsExporter::~MetricsExporter()
{
    *alive_ = false;
    // The observer's block captures this, so it must not outlive the exporter.
    tq::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void MetricsExporter::scheduleExport()
{
    // The S.M.A.R.T. check ends its run in parts; one export for all that end together.
    if (pending_)
        return;
    pending_ = true;
    // The block holds its own share of the flag and can read it even after the exporter is gone.
    dispatch_async_main([this, alive = alive_] {
        if (!*alive)
            return;
        // Cleared before the export, so that a notification during it queues another one.
        pending_ = false;
        exportNow();
    });
}

void MetricsExporter::exportNow()
{
    Input input;
    input.version = tq::appVersionString();
    input.started = started_;
    input.board = readings::snapshot();
    for (const auto &check : controller_.checks())
        input.checks.append({check->checkDefaultsName(), check->status(), check->lastRunEnd(), check->lastRunSeconds()});
    text_ = render(collect(input));

    const QString folder = defaultString(kTextfileFolderKey);
    // By now text_ is renewed, so the endpoint stays current without a folder.
    if (folder.isEmpty()) {
        lastError_.clear();
        return;
    }
    const WriteOutcome outcome = writeAtomically(folder, text_);
    if (!outcome.ok && outcome.error != lastError_)
        tq_log_level(kLogError, "Metrics export: Error! %@ (the setting %@); the checks go on without the export file", outcome.error,
                     kTextfileFolderKey);
    else if (outcome.ok && !lastError_.isEmpty())
        tq_log_level(kLogNotice, "Metrics export: %@/%@ is written again", folder, kTextfileName);
    lastError_ = outcome.error;
}

bool MetricsExporter::startEndpoint(const ListenAddress &where)
{
    where_ = where;
    // The server asks for the text at each answer and gets the latest export; a request does not
    // start one.
    server_ = std::make_unique<MetricsServer>([this] { return text_; });
    tryListen();
    return listenError_.isEmpty();
}

// Gives 0 before startEndpoint() and while listening is still being retried.
quint16 MetricsExporter::endpointPort() const { return server_ && listenError_.isEmpty() ? server_->port() : 0; }

void MetricsExporter::tryListen()
{
    QString error;
    // Brackets keep the colons of an IPv6 address apart from the port, as in [::1]:9100.
    const QString where = where_.isIPv6()
                              ? makeString("[%@]:%i", where_.address, int(where_.port))
                              : makeString("%@:%i", where_.address, int(where_.port));
    if (server_->listen(where_, &error)) {
        if (!listenError_.isEmpty())
            tq_log_level(kLogNotice, "Metrics endpoint: listening on http://%@/metrics now", where);
        else
            tq_log_level(kLogNotice, "Metrics endpoint: listening on http://%@/metrics", where);
        listenError_.clear();
        return;
    }
    // The same reason is logged once, not at every retry.
    if (error != listenError_)
        tq_log_level(kLogError, "Metrics endpoint: Error! cannot listen on %@: %@; trying again every %i seconds, the checks go on", where,
                     error, int(kListenRetrySeconds));
    listenError_ = error;
    dispatch_after_main([this, alive = alive_] {
        if (*alive)
            tryListen();
    }, kListenRetrySeconds);
}

} // namespace metrics
