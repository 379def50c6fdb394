// Vigilon's readings in the Prometheus text exposition format (version 0.0.4), for node_exporter's
// textfile collector and the /metrics endpoint. The metric list is in README.md ("Prometheus").
//
// Names follow Prometheus' practice: the prefix vigilon_, base units in the name (_bytes,
// _seconds, _celsius, _ratio), _total for counters. Per disk the labels device, model, serial
// and disk (the name the checks show). A value Vigilon did not read is left out, never written
// as 0.
#pragma once

#include "core/Readings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace metrics {

using Labels = QList<QPair<QString, QString>>;

struct Sample {
    Labels labels;
    // Integers are written exactly; a double only where the value is one (a ratio, seconds).
    bool isInteger = true;
    qint64 integer = 0;
    double real = 0;
};

struct Family {
    QString name;
    QString help;
    QString type; // "gauge" or "counter"
    QList<Sample> samples;

    void add(const Labels &labels, qint64 value) { samples.append({labels, true, value, 0}); }
    void addReal(const Labels &labels, double value) { samples.append({labels, false, 0, value}); }
};

// A label value as the format wants it: backslash, double quote and line feed escaped.
QString escapeLabelValue(const QString &value);
// HELP text: backslash and line feed escaped.
QString escapeHelp(const QString &text);

// The text of the families; families without samples are left out.
QByteArray render(const QList<Family> &families);

struct CheckState {
    QString name; // the check's settings name ("smart", ...)
    int status = 0;
    QDateTime lastRunEnd;     // invalid: not run yet
    double lastRunSeconds = -1; // negative: not known
};

struct Input {
    QString version;
    QDateTime started;
    QList<CheckState> checks;
    readings::Board board;
};

// Every family Vigilon exports, from what it read.
QList<Family> collect(const Input &input);

// The metric name of a health-log field and the factor to its base unit, or an empty name for a
// field that is not exported.
struct NvmeMetric {
    QString name;
    QString help;
    QString type;
    qint64 multiplier = 1; // to the base unit: 512,000 bytes a data unit, 60 s a minute
    bool percent = false;  // a percentage, exported as a ratio (0-1, above 1 where the drive says so)
};
NvmeMetric nvmeMetric(const QString &field);

} // namespace metrics
