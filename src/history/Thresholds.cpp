/*
 * Compares a new attribute value with the stored threshold records and announces the records whose
 * bounds it leaves. evaluateThresholds walks the disk's list and then the global one, skips
 * records that are malformed or meant for another attribute, and hands the text to the notifier in
 * use. That notifier is an atomic pointer, and the logging notifier takes the calls while it is
 * null. Problems in the settings are remembered in a set that has no lock, so evaluation must stay
 * on one thread.
 */
#include "history/Thresholds.h"

#include "history/CheckKinds.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <QSet>

#include <atomic>
#include <cmath>
#include <optional>

namespace {

LoggingThresholdNotifier g_loggingNotifier;
// Not owned: an installed notifier has to outlive its use here, or be replaced before it is
// destroyed.
std::atomic<ThresholdNotifier *> g_notifier{nullptr};

const QString kTitle = QStringLiteral(VG_TR_NOOP("Vigilon S.M.A.R.T. attribute threshold notification"));

// A broken record is reported once per run, not for every value of every collection.
void reportOnce(const QString &problem)
{
    // Keyed by the whole message, so a record changed to a different broken value is reported
    // again.
    static QSet<QString> reported;
    if (reported.contains(problem))
        return;
    reported.insert(problem);
    tq_log_level(kLogWarning, "%@", problem);
}

// A bound as the threshold editor writes it: a number. A text holding nothing but a number (a
// hand-edited setting) counts as that number; anything else leaves the record out.
std::optional<float> boundValue(const QVariant &v)
{
    // A missing bound arrives as an invalid variant and, like a bool, falls to the default branch.
    // NaN is refused because comparisons with it are false, so such a bound could not be crossed.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        return std::isnan(d) ? std::nullopt : std::optional<float>(float(d));
    }
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && !std::isnan(d) ? std::optional<float>(float(d)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString attributeOfName(const QString &name)
{
    // The last separator counts, so a disk name that holds ": " itself does no harm: "A: B: Wear"
    // gives "Wear".
    const qsizetype colon = name.lastIndexOf(QLatin1String(": "));
    return colon < 0 ? name : name.mid(colon + 2);
}

} // namespace

void LoggingThresholdNotifier::showAlert(const QString &title, const QString &message)
{
    tq_log_level(kLogWarning, "%@ (alert panel): %@", title, message);
}

void LoggingThresholdNotifier::sendMail(const QString &subject, const QString &body, double, bool)
{
    tq_log_level(kLogWarning, "%@ (e-mail): %@", subject, body);
}

ThresholdNotifier &thresholdNotifier()
{
    ThresholdNotifier *n = g_notifier.load();
    return n ? *n : g_loggingNotifier;
}

void setThresholdNotifier(ThresholdNotifier *notifier)
{
    g_notifier.store(notifier);
}

int evaluateThresholds(int kind, const QString &name, float value, const QString &diskname)
{
    // An empty disk name must not reach replace() below, which would then insert "GLOBAL" around
    // each character of the name.
    if ((kind != kCheckSMARTAttribute && kind != kCheckSMARTAttributeRaw) || diskname.isEmpty())
        return 0;
    const QString suffix = kind == kCheckSMARTAttributeRaw ? QStringLiteral(" [raw]") : QStringLiteral(" [scaled]");
    QString globalName = name;
    globalName.replace(diskname, QLatin1String("GLOBAL"));

    int crossings = 0;
    // A match in the first list does not end the search: a value outside both a disk record and a
    // global record counts as two crossings and gives two messages.
    for (const QString &key : {diskname + QLatin1String("__thresholds"), QStringLiteral("GLOBAL__thresholds")}) {
        const QVariant stored = defaultObject(key);
        if (!stored.isValid())
            continue;
        if (stored.typeId() != QMetaType::QVariantList) {
            reportOnce(makeString("Thresholds: the setting %@ is not a list of threshold records and is ignored", key));
            continue;
        }
        const QVariantList records = stored.toList();
        for (const QVariant &item : records) {
            if (item.typeId() != QMetaType::QVariantMap) {
                reportOnce(makeString("Thresholds: an entry of %@ is not a threshold record and is ignored: %@", key, item));
                continue;
            }
            const QVariantMap record = item.toMap();
            const QVariant attributeValue = record.value(QStringLiteral("attribute"));
            if (attributeValue.typeId() != QMetaType::QString) {
                reportOnce(makeString("Thresholds: a record of %@ has no attribute name and is ignored: %@", key, item));
                continue;
            }
            QString attribute = attributeValue.toString();
            // Only this kind's suffix is stripped. For a raw value, "sda: Wear [scaled]" keeps its
            // ending and matches neither name; a record without a suffix applies to both kinds.
            attribute.remove(suffix);
            if (attribute != name && attribute != globalName)
                continue;

            const QVariant lowerStored = record.value(QStringLiteral("lowerBound"));
            const QVariant upperStored = record.value(QStringLiteral("upperBound"));
            tq_log_level(kLogNotice, "THRESHOLDCHECK: going to check if value %f lies in bounds [%@ %@] of attribute {%@}",
                         double(value), lowerStored, upperStored, attributeValue);
            const std::optional<float> lower = boundValue(lowerStored);
            const std::optional<float> upper = boundValue(upperStored);
            // Both bounds are needed. When both are bad, the message names the lower one.
            if (!lower || !upper) {
                reportOnce(makeString("Thresholds: the record for %@ in %@ has a %@ that is not a number (%@); it is not checked",
                                      attributeValue.toString(), key,
                                      lower ? QStringLiteral("upper bound") : QStringLiteral("lower bound"),
                                      lower ? upperStored : lowerStored));
                continue;
            }
            // The bounds themselves are acceptable: with [10, 60], 10 and 60 pass and 60.5 is a
            // crossing. A NaN value passes, since both comparisons are false.
            if (!(value > *upper || *lower > value))
                continue;

            ++crossings;
            const QString text = makeLocalizedString(
                "Vigilon detected that the attribute %@ of the disk %@ is outside your defined threshold. "
                "Attribute value: %.2f Defined bounds: [%.2f - %.2f]",
                attributeOfName(name), diskname, double(value), double(*lower), double(*upper));
            const QString title = tq::localized(kTitle);
            if (defaultInt(QStringLiteral("thresholdNotificationType")) != 0)
                thresholdNotifier().sendMail(title, text, 120, true);
            else
                thresholdNotifier().showAlert(title, text);
        }
    }
    return crossings;
}
