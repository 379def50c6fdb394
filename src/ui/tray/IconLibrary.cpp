#include "ui/tray/IconLibrary.h"

#include "support/Environment.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QImageReader>
#include <QPointer>
#include <QWidget>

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

QIcon iconImageWithName(const QString &name) { return iconAtPath(iconPathWithName(name)); }

QIcon iconAtPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    // One icon object per file: Qt keeps what an icon drew in its pixmap cache under that
    // object's key, so a new object for every use (each opening of the window) would fill the
    // cache with copies. A replaced file (an override) gives a new object.
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        QIcon icon;
    };
    static QMutex mutex;
    static QHash<QString, Entry> cache;
    const QFileInfo info(path);
    const QMutexLocker lock(&mutex);
    Entry &entry = cache[path];
    if (entry.icon.isNull() || entry.modified != info.lastModified() || entry.size != info.size())
        entry = {info.lastModified(), info.size(), QIcon(path)};
    return entry.icon;
}

QIcon styleIcon(QStyle::StandardPixmap which, const QWidget *widget)
{
    // The style makes a new icon object at every call, and each one's pixmaps would be cached
    // anew (see iconAtPath). Only the GUI thread asks.
    QStyle *style = widget ? widget->style() : QApplication::style();
    if (!style)
        return {};
    static QPointer<QStyle> cachedStyle;
    static QHash<int, QIcon> cache;
    if (cachedStyle != style) {
        cache.clear();
        cachedStyle = style;
    }
    QIcon &icon = cache[int(which)];
    if (icon.isNull())
        icon = style->standardIcon(which, nullptr, widget);
    return icon;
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
