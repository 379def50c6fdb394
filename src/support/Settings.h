// The preferences store: registered defaults (memory only) over the persistent layer, an XML
// property list written atomically and merged across processes. Safe from any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

namespace tq {

class SettingsStore {
public:
    // path: the property-list file of the domain. The file is read at once; a damaged file is
    // set aside (renamed) and logged.
    explicit SettingsStore(const QString &path);
    ~SettingsStore(); // flushes what is pending
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString path() const;

    // Persistent layer first, then the registered layer; an invalid QVariant when neither has it.
    QVariant value(const QString &key) const;
    QVariant persistentValue(const QString &key) const;
    QVariantMap persistentValues() const;
    // An invalid QVariant removes the key from the persistent layer.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    void registerDefaults(const QVariantMap &defaults); // replaces the registered layer
    QVariantMap registeredDefaults() const;

    // Writes pending changes now and picks up changes other processes made. False when the
    // file could not be written (logged).
    bool synchronize();
    // What went wrong in the latest sync with the file (it could not be read or written, it is
    // read-only, or it was damaged and set aside), as logged; empty when nothing did.
    QString lastProblem() const;
    // What went wrong when the file was first read, at construction. Unlike lastProblem() it is
    // not cleared by the watch's next sync (which, after a damaged file was set aside, finds no
    // file and so no problem), so a one-shot reader can rely on it.
    QString loadProblem() const;
    // Pending changes are written this many seconds after the first one (default 0.5 s).
    void setFlushDelay(double seconds);

    // The application's domain, com.quorvex.Vigilon.plist in the configuration folder.
    static SettingsStore &shared();
    // Tests replace the shared store (nullptr: recreate from the environment on next use).
    static void resetShared(std::unique_ptr<SettingsStore> store = nullptr);

private:
    // Registered with atexit when the shared store is first made: writes what is pending.
    static void flushSharedAtExit();

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Keys of the shared store whose values another process changed (`vigilon-defaults write` while
// the application runs), told on a background thread as soon as the store has read them in.
using ExternalSettingsObserver = std::function<void(const QStringList &keys)>;
quint64 observeExternalSettingsChanges(ExternalSettingsObserver observer);
void stopObservingExternalSettingsChanges(quint64 token);

// Folder of the settings file: $XDG_CONFIG_HOME, default ~/.config.
QString configDirectory();
// The plist file of a preferences domain (bundle identifier) in the configuration folder.
QString preferencesPathForDomain(const QString &bundleIdentifier);

} // namespace tq

// Typed accessors on the shared store. A missing or mismatched value reads as 0, 0.0 or none.
qint64 defaultInt(const QString &key);
void setDefaultInt(const QString &key, qint64 value);
float defaultFloat(const QString &key);
void setDefaultFloat(const QString &key, float value);
QString defaultString(const QString &key);            // null QString for none
void setDefaultString(const QString &key, const QString &value);
QVariant defaultObject(const QString &key);           // invalid QVariant for none
void setDefaultObject(const QString &key, const QVariant &value);
QVariantList defaultArray(const QString &key);        // empty for none or a non-list
void setDefaultArray(const QString &key, const QVariantList &value);
QVariantMap defaultDict(const QString &key);          // empty for none or a non-dictionary
void setDefaultDict(const QString &key, const QVariantMap &value);
QUrl defaultURL(const QString &key);                  // invalid QUrl for none
void setDefaultURL(const QString &key, const QUrl &value);
QDateTime defaultDate(const QString &key);            // invalid QDateTime for none
void setDefaultDate(const QString &key, const QDateTime &value);
void removeDefault(const QString &key);
void tq_defaults_synchronize();

void tq_defaults_addtoarray(const QString &key, const QVariant &value, int maximum);

