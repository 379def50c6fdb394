/*
 * Takes the first folder whose translation file loads and holds texts, installs it, and adds Qt's
 * own texts only if that worked. Both translators stay in file-level pointers, so that a later
 * call can remove them before loading again.
 */
#include "support/Translations.h"

#include "support/Environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace tq {

namespace {

QTranslator *g_own = nullptr;
QTranslator *g_qt = nullptr;

void removeTranslator(QTranslator *&translator)
{
    if (!translator)
        return;
    QCoreApplication::removeTranslator(translator);
    // Installing a translator does not hand over its ownership, so it is freed here, after the
    // application has let go of it.
    delete translator;
    translator = nullptr;
}

} // namespace

QStringList translationFolders()
{
    QStringList folders{resourceDirectory() + QStringLiteral("/translations")};
#ifdef VIGILON_BUILD_TRANSLATIONS
    folders.append(QStringLiteral(VIGILON_BUILD_TRANSLATIONS));
#endif
    return folders;
}

QString installTranslations(const QLocale &locale)
{
    if (!QCoreApplication::instance())
        return {};
    removeTranslator(g_own);
    removeTranslator(g_qt);

    QString language;
    for (const QString &folder : translationFolders()) {
        auto *own = new QTranslator;
        if (own->load(locale, QStringLiteral("vigilon"), QStringLiteral("_"), folder) && !own->isEmpty()) {
            QCoreApplication::installTranslator(own);
            g_own = own;
            // Keeps only the part before "_" or "-": "de_DE" and "de-DE" both give "de".
            language = own->language().section(u'_', 0, 0).section(u'-', 0, 0);
            break;
        }
        delete own;
    }
    // Qt's texts ("Cancel", "&Yes") from the system's Qt translations, where they are installed.
    auto *qt = new QTranslator;
    // With no texts of its own, the program keeps Qt's buttons in English too.
    if (!language.isEmpty() &&
        qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        g_qt = qt;
    } else {
        delete qt;
    }
    return language;
}

} // namespace tq
