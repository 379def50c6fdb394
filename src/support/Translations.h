// The program's texts in the user's language. English is the source: tq::localized looks each
// text up under its English form, so a language without a translation file simply stays English.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace tq {

// Installs Vigilon's translations for `locale` (the user's: LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
// and Qt's own for its dialogs' buttons, replacing those of an earlier call. Call it right after
// the application object is made, before the defaults are registered: the defaults table holds
// translated texts. Returns the language whose texts were found ("de"), empty when none was.
QString installTranslations(const QLocale &locale = QLocale());

// Where vigilon_<language>.qm files are looked for: <resources>/translations (the installed
// program), then the build tree's translations folder.
QStringList translationFolders();

} // namespace tq
