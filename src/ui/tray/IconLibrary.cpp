#include "ui/tray/IconLibrary.h"

#include "support/Environment.h"

#include <QFileInfo>
#include <QImageReader>

namespace icons {

namespace {

bool loadsAsImage(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    // The header is not enough: a truncated file must not become a blank icon.
    return !reader.read().isNull();
}

} // namespace

QString iconPathWithName(const QString &name)
{
    const QString override = tq::supportDirectory() + u'/' + name + QStringLiteral(".png");
    if (loadsAsImage(override))
        return override;
    for (const char *extension : {".svg", ".png"}) {
        const QString builtIn = tq::resourceDirectory() + QStringLiteral("/icons/") + name + QLatin1String(extension);
        if (QFileInfo(builtIn).isFile())
            return builtIn;
    }
    return {};
}

QIcon iconImageWithName(const QString &name)
{
    const QString path = iconPathWithName(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QUrl iconURLWithName(const QString &name)
{
    const QString path = iconPathWithName(name);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QIcon applicationIcon()
{
    return iconImageWithName(QStringLiteral("vigilon"));
}

} // namespace icons
