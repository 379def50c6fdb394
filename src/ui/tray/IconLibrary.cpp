#include "ui/tray/IconLibrary.h"

#include "support/Environment.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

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

QPixmap iconPreview(const QString &name)
{
    const QIcon icon = iconImageWithName(name);
    if (icon.isNull())
        return {};
    const QSize natural = icon.availableSizes().isEmpty() ? QSize(32, 32) : icon.availableSizes().first();
    const QPixmap full = icon.pixmap(natural);
    return full.scaled(std::min(full.width(), 10), std::min(full.height(), 10), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon applicationIcon()
{
    return iconImageWithName(QStringLiteral("vigilon"));
}

} // namespace icons
