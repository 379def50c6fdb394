// Common ground of the history tests: a virtual clock, a settings store and a store folder of
// their own, the log captured, and a notifier that records threshold crossings.
#pragma once

#include "history/HistoryStore.h"
#include "history/Thresholds.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The test double of the threshold notifier.
class RecordingNotifier final : public ThresholdNotifier {
public:
    struct Call {
        bool email = false;
        QString title;
        QString text;
        double timeout = 0;
        bool retry = false;
    };
    std::vector<Call> calls;

    void showAlert(const QString &title, const QString &message) override { calls.push_back({false, title, message, 0, false}); }
    void sendMail(const QString &subject, const QString &body, double timeout, bool retry) override
    {
        calls.push_back({true, subject, body, timeout, retry});
    }
};

class HistoryTest : public ::testing::Test {
protected:
    // 2026-03-10 12:00 in Berlin (the zone of these tests; see history_store_test.cpp).
    static QDateTime start() { return QDateTime(QDate(2026, 3, 10), QTime(11, 0), Qt::UTC); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(settingsPath()));
        tq::setSystemLogSink([this](tq::SystemLogType, const QString &m) { logs << m; });
        setThresholdNotifier(&notifier);
    }

    void TearDown() override
    {
        setThresholdNotifier(nullptr);
        tq::setSystemLogSink([](tq::SystemLogType, const QString &) {});
        tq::SettingsStore::resetShared();
    }

    QString folder() const { return dir.filePath(QStringLiteral("Vigilon")); }
    QString databasePath() const { return folder() + QStringLiteral("/Vigilon.storedata2"); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("com.quorvex.Vigilon.plist")); }

    std::unique_ptr<HistoryStore> openStore()
    {
        auto store = std::make_unique<HistoryStore>(folder());
        return store;
    }

    // Log lines containing text.
    QStringList logsContaining(const QString &text) const { return logs.filter(text); }

    QStringList namesOf(int kind) const
    {
        QStringList out;
        for (const QVariant &v : defaultArray(namesKey(kind)))
            out << v.toString();
        return out;
    }

    QTemporaryDir dir;
    tq::ScopedVirtualLoop loop{start()};
    QStringList logs;
    RecordingNotifier notifier;
};
