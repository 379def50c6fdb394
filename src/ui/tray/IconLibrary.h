// The application's icons by name: a PNG of that name in the support folder replaces the
// built-in image (an override that does not load as an image is ignored), otherwise the SVG
// of resources/icons. A name without either gives a null icon.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QUrl>

namespace icons {

// The file the icon of this name comes from; empty when there is none.
QString iconPathWithName(const QString &name);
QIcon iconImageWithName(const QString &name);
// The icon of an image file, one object per file for as long as the file stays the same.
QIcon iconAtPath(const QString &path);
// One of the style's own icons (that of the widget when given, else the application's), the
// same object at every call while the style stays.
QIcon styleIcon(QStyle::StandardPixmap which, const QWidget *widget = nullptr);
QUrl iconURLWithName(const QString &name);
// The preview of an icon set in the settings' pop-ups: the icon drawn at most 10 × 10 (width
// and height capped each on its own), smoothly scaled.
QPixmap iconPreview(const QString &name);
// The application's own icon (window icon and panels).
QIcon applicationIcon();

} // namespace icons
