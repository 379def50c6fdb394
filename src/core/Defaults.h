// The registered defaults: the value of every setting that has not been written yet. Rebuilt
// at every start, never written to disk, so a changed default reaches every user who never
// touched the key.
#pragma once

#include <QVariantMap>

// The complete table, texts translated for the user's language.
QVariantMap defaultsTable();
// Installs defaultsTable() as the registered layer of the shared store. Runs once at start-up,
// before any check or window exists.
void registerDefaults();

enum class IntervalUnit { Minute, Hour, Day };

// An interval setting in seconds ("smart_interval" in minutes, "smart_selftest_interval" in
// hours, "verify_settings_interval" in days, ...). A value below 1 unit or above a year, or a
// number that is not finite, is not used as it stands: it is clamped to that range (a NaN takes
// the registered default), with one Error line naming the key and the value used. A timer of
// 0 s or of 10^20 s would run without pause or never.
double intervalSeconds(const QString &key, IntervalUnit unit);
