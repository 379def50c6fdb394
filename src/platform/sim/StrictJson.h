// Reading the simulated machine's JSON strictly: every key of an object must be known, every
// value of the expected type. The first fault is kept as an error text that names the key by
// its path ("volumes[2].ejectible").
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tq::sim {

// The first error of a whole load; later faults are not recorded.
class JsonErrors {
public:
    void fail(const QString &message)
    {
        if (first_.isEmpty())
            first_ = message;
    }
    bool failed() const { return !first_.isEmpty(); }
    QString first() const { return first_; }

private:
    QString first_;
};

class ObjectReader {
public:
    ObjectReader(const QJsonObject &object, const QString &path, JsonErrors &errors);
    // Reports every key that no accessor asked for. Call once, after reading.
    void rejectUnknownKeys();

    bool has(const QString &key);
    bool isNull(const QString &key); // present with the value null
    bool boolean(const QString &key, bool fallback);
    QString text(const QString &key, const QString &fallback = QString());
    double number(const QString &key, double fallback);
    int integer(const QString &key, int fallback);
    QJsonObject object(const QString &key);
    QJsonArray array(const QString &key);
    QStringList texts(const QString &key);
    // Any JSON value, as a QVariant (for free-form property maps).
    QVariant variant(const QString &key);

    QString pathOf(const QString &key) const;
    JsonErrors &errors() { return errors_; }

private:
    QJsonValue take(const QString &key, QJsonValue::Type type, const char *typeName);

    QJsonObject object_;
    QString path_;
    JsonErrors &errors_;
    QSet<QString> read_;
};

// A status code written as a number or as a hex text ("0xE00002ED").
bool parseStatusCode(const QJsonValue &value, qint32 *code);

} // namespace tq::sim
