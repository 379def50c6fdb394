#include "core/Defaults.h"

#include "core/CheckRegistry.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/SettingsValues.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace {

const char *const kChannelNames[] = {"alert", "onscreen", "email", "launch"};

// QFont::toString() of the family "Monospace" at 10 points with the fixed-pitch style hint
// (Qt 6.4's 16-field form); the tool output view restores it with QFont::fromString(). Kept as
// text because the logic links QtCore only.
const char kToolOutputFont[] = "Monospace,10,-1,7,400,0,0,0,0,0,0,0,0,0,0,1";

} // namespace

QVariantMap defaultsTable()
{
    QVariantMap d;
    const auto number = [&d](const char *key, qlonglong value) { d.insert(QString::fromLatin1(key), value); };
    const QVariant emptyList = QVariantList();
    const QVariant timeZero = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);

    // Per check: its switch, schedule and own settings, last status, the channel switches and
    // when each channel last notified, its run counters.
    for (const CheckDescription &check : checkRegistry()) {
        const QString name = QString::fromLatin1(check.name);
        d.insert(name + QStringLiteral("_enabled"), qlonglong(check.enabled ? 1 : 0));
        d.insert(name + QStringLiteral("_interval"), qlonglong(check.intervalMinutes));
        if (check.defaults)
            d.insert(check.defaults());
        d.insert(name + QStringLiteral("_laststatus"), qlonglong(0));
        d.insert(name + QStringLiteral("_notification_alert"), qlonglong(1));
        d.insert(name + QStringLiteral("_notification_icon"), qlonglong(1));
        d.insert(name + QStringLiteral("_notification_onscreen"), qlonglong(0));
        d.insert(name + QStringLiteral("_notification_email"), qlonglong(0));
        d.insert(name + QStringLiteral("_notification_launch"), qlonglong(0));
        for (const char *channel : kChannelNames)
            d.insert(makeString("%@_last_notification_%@", name, channel), timeZero);
        for (const CheckCounter &counter : check.counters)
            number(counter.key, 0);
    }
    // The folder the metrics file "vigilon.prom" is written to after every check run (for
    // node_exporter's textfile collector); empty: none is written.
    d.insert(QStringLiteral("metrics_textfile_folder"), QString());

    // Notification texts; the English text is the key of the translation table.
    d.insert(QStringLiteral("email_subject"), tq::localized(QStringLiteral("Vigilon Disk Problem Notification (%C check)")));
    d.insert(QStringLiteral("email_appendix"),
             tq::localized(QStringLiteral(" Computer: %N \n Hostname: %H \n IP-address (v4): %4 \n "
                                          "IP-address (v6): %6 \n MAC-address: %M")));
    d.insert(QStringLiteral("problems"), emptyList);
    number("onscreen_type", 0);

    // Display and application state.
    number("display_option", 1);
    number("menu_iconset", 0);
    number("dock_iconset", 0);
    number("welcome_assistant_finished", 0);
    number("welcome_window_opened", 0);
    d.insert(QStringLiteral("smartmontoolsFont"), QByteArray(kToolOutputFont));

    // E-mail, e-mail check and daily report.
    d.insert(QStringLiteral("emailaddress"), QStringLiteral(""));
    number("smtp_port", 25);
    d.insert(QStringLiteral("lastPasswordChangeDate"), timeZero);
    d.insert(QStringLiteral("lastTestDate"), timeZero);
    number("verify_settings", 1);
    number("verify_settings_interval", 3);
    number("canBeOfflineWithoutEmailWarning", 4);
    number("status_email", 0);
    number("status_email_time", 12);
    d.insert(QStringLiteral("email_daily_subject"), LocalizationNotNeeded(QStringLiteral("Vigilon Daily Status Report")));

    // History and plot.
    number("compress_database_entries_olderthan", 25);
    number("erase_database_entries_olderthan", 120);
    d.insert(QStringLiteral("lastDefaultsPruneDate"), timeZero);
    for (int kind = 0; kind < historyKindCount(); ++kind)
        d.insert(makeString("%i_names", kind), emptyList);
    number("plotCheck", 3);
    number("plotDuration", 7);
    number("plotEnd", 0);

    // Where problem reports and support requests go, and the product's pages (empty: none).
    d.insert(QStringLiteral("support_email"), QStringLiteral("support@quorvex.com"));
    for (const char *key : {"feedback_email", "vendor_product_page", "store_page", "download_page",
                            "download_page_alternate", "update_feed_url"})
        d.insert(QString::fromLatin1(key), QStringLiteral(""));

    return d;
}

void registerDefaults()
{
    tq::SettingsStore::shared().registerDefaults(defaultsTable());
}

double intervalSeconds(const QString &key, IntervalUnit unit)
{
    struct Unit {
        double seconds;
        qint64 perYear;
        const char *one;
        const char *many;
    };
    static const Unit units[] = {{60, 525600, "minute", "minutes"}, {3600, 8760, "hour", "hours"}, {86400, 365, "day", "days"}};
    const Unit &u = units[int(unit)];
    const QVariant stored = defaultObject(key);
    qint64 value = 0;
    QString shown;
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::Float) {
        const double d = stored.toDouble();
        shown = QString::number(d, 'g', 17);
        if (std::isnan(d))
            value = tq::integerValue(tq::SettingsStore::shared().registeredDefaults().value(key));
        else
            value = d >= double(u.perYear) ? u.perYear + 1 : d <= 0 ? 0 : qint64(d);
    } else {
        value = defaultInt(key);
        shown = QString::number(value);
    }
    const qint64 used = std::clamp<qint64>(value, 1, u.perYear);
    if (used != value || shown != QString::number(used))
        tq_log_level(kLogError, "Error: %@ has the invalid value %@, using %li %s", key, shown, used, used == 1 ? u.one : u.many);
    return double(used) * u.seconds;
}
