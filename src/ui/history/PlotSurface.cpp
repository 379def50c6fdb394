#include "ui/history/PlotSurface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

PlotSurface *makePlotSurface(QWidget *parent, const PlotSurfaceHooks &hooks, QString *error)
{
    // Loaded once and never unloaded: Qt Charts keeps global state of its own.
    static MakePlotSurface make = nullptr;
    static QString why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Beside the program, in <prefix>/libexec/vigilon seen from <prefix>/bin, or in the build
        // tree's src/app seen from tests/ or bench/.
        const QDir here(QCoreApplication::applicationDirPath());
        QString path;
        for (const char *relative : {".", "../libexec/vigilon", "../src/app"}) {
            const QString candidate = QDir::cleanPath(here.absoluteFilePath(QString::fromLatin1(relative) + QStringLiteral("/vigilon-plot.so")));
            if (QFileInfo(candidate).isFile()) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            why = QStringLiteral("vigilon-plot.so is missing beside %1").arg(here.path());
        } else {
            QLibrary library(path);
            make = reinterpret_cast<MakePlotSurface>(library.resolve(kMakePlotSurfaceSymbol));
            if (!make)
                why = library.errorString();
        }
    }
    if (!make) {
        if (error)
            *error = why;
        return nullptr;
    }
    return make(parent, hooks);
}
