// The typed accessors of the shared store: defaultInt(key) and the like.
#include "support/Settings.h"

#include "support/SettingsValues.h"

#include <QDateTime>
#include <QUrl>

using tq::SettingsStore;

// Reads through tq::integerValue, so stored text such as "42" comes back as 42, and anything it
// cannot read as a number, an invalid value included, gives 0. A caller cannot tell a stored 0
// from none.
qint64 defaultInt(const QString &key)
{
    return tq::integerValue(SettingsStore::shared().value(key));
}

void setDefaultInt(const QString &key, qint64 value)
{
    SettingsStore::shared().setValue(key, QVariant(qlonglong(value)));
}

float defaultFloat(const QString &key)
{
    return float(tq::realValue(SettingsStore::shared().value(key)));
}

void setDefaultFloat(const QString &key, float value)
{
    // Widening to double loses nothing, so narrowing that double in defaultFloat gives the same
    // float again.
    SettingsStore::shared().setValue(key, QVariant(double(value)));
}

QString defaultString(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    // Nothing is converted here, unlike in defaultInt: a stored number gives a null string, not
    // its digits.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void setDefaultString(const QString &key, const QString &value)
{
    // A null text is "none", as nil is for the accessors this mirrors: the key is removed.
    SettingsStore::shared().setValue(key, value.isNull() ? QVariant() : QVariant(value));
}

QVariant defaultObject(const QString &key)
{
    return SettingsStore::shared().value(key);
}

void setDefaultObject(const QString &key, const QVariant &value)
{
    SettingsStore::shared().setValue(key, value);
}

QVariantList defaultArray(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

void setDefaultArray(const QString &key, const QVariantList &value)
{
    SettingsStore::shared().setValue(key, QVariant(value));
}

QVariantMap defaultDict(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void setDefaultDict(const QString &key, const QVariantMap &value)
{
    SettingsStore::shared().setValue(key, QVariant(value));
}

QUrl defaultURL(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    // A URL is looked for as text, the form propertyListValue gives a QUrl. Another type or an
    // empty text gives an empty QUrl.
    if (v.typeId() != QMetaType::QString || v.toString().isEmpty())
        return QUrl();
    return QUrl(v.toString());
}

void setDefaultURL(const QString &key, const QUrl &value)
{
    // An empty URL is passed as an invalid variant, the same signal for removal that
    // setDefaultString uses for a null text.
    SettingsStore::shared().setValue(key, value.isEmpty() ? QVariant() : QVariant(value));
}

QDateTime defaultDate(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

void setDefaultDate(const QString &key, const QDateTime &value)
{
    SettingsStore::shared().setValue(key, value.isValid() ? QVariant(value) : QVariant());
}

void removeDefault(const QString &key)
{
    SettingsStore::shared().remove(key);
}

void tq_defaults_synchronize()
{
    SettingsStore::shared().synchronize();
}

void tq_defaults_addtoarray(const QString &key, const QVariant &value, int maximum)
{
    // A value that is not a list counts as an empty one here, and the write at the end replaces
    // it.
    QVariantList list = defaultArray(key);
    list.append(value);
    // The oldest entries go first: with a maximum of 3, adding d to a, b, c leaves b, c, d. A
    // maximum of 0 or less empties the list, the new value included.
    while (list.size() > qMax(0, maximum))
        list.removeFirst();
    setDefaultArray(key, list);
}
