// A fresh settings store with the registered defaults and a log capture, per test.
#pragma once

#include "core/Defaults.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Gives each test a settings store in its own temporary folder and gathers system log messages in
// a list that logContains() searches. Both are installed process-wide, the store before
// registerDefaults(); TearDown removes them while the folder and list they refer to still exist.
class MailFixture : public ::testing::Test {
protected:
    QTemporaryDir settingsDir;
    QStringList log;
    void SetUp() override
    {
        tq::SettingsStore::resetShared(
            std::make_unique<tq::SettingsStore>(settingsDir.filePath("com.quorvex.Vigilon.plist")));
        registerDefaults();
        tq::setSystemLogSink([this](tq::SystemLogType, const QString &m) { log << m; });
    }
    void TearDown() override
    {
        tq::setSystemLogSink(nullptr);
        tq::SettingsStore::resetShared();
    }
    bool logContains(const QString &part) const
    {
        for (const QString &l : log)
            if (l.contains(part))
                return true;
        return false;
    }
};
