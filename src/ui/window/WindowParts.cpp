/*
 * Makes the small widgets and icons that panes and sheets share, so that links, number fields,
 * scroll areas and sheet buttons behave alike. The widget builders return objects without a
 * parent; the caller must put them in a layout or under a parent, which then owns them.
 */
#include "ui/window/WindowParts.h"

#include "ui/docs/ZuWKWebView.h"
#include "ui/tray/IconLibrary.h"
#include "ui/window/SettingsBinder.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace window {

QPixmap dot(const QString &name) { return icons::iconImageWithName(name).pixmap(16, 16); }

// Both strings are escaped, so a title such as "A & B" shows as written and a quote in target
// cannot end the href. The label is the connection's context, so the link ends with it. action
// must not be empty, since calling an empty std::function throws.
QLabel *linkLabel(const QString &text, const QString &target, const QString &accessibleName,
                  std::function<void(const QString &target)> action)
{
    auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleName(accessibleName);
    QObject::connect(label, &QLabel::linkActivated, label, [action](const QString &link) { action(link); });
    return label;
}

// The returned field and message are children of row, so their pointers are valid only as long as
// row lives. The maximum width, seven zeros plus 16 pixels, limits the look and not the number of
// characters typed.
NumberField numberField(const QString &accessibleName, const QString &unit)
{
    auto *row = new QWidget;
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit;
    field->setAccessibleName(accessibleName);
    field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    h->addWidget(field);
    if (!unit.isEmpty())
        h->addWidget(new QLabel(unit));
    h->addStretch(1);
    v->addLayout(h);
    auto *message = SettingsBinder::messageLabel();
    v->addWidget(message);
    return {row, field, message};
}

QWidget *scrolled(QWidget *content)
{
    auto *area = new QScrollArea;
    // The scroll area takes ownership of content here.
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to its fields, and the area follows the focused one.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

QWidget *documentView(const QString &page, const QString &accessibleName)
{
    auto *view = new ZuWKWebView(page);
    view->setAccessibleName(accessibleName);
    return view;
}

void setSheetButtonIcon(QAbstractButton *button, SheetButton kind)
{
    QStyle *style = button->style();
    if (!style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, button)) {
        // The icon is cleared, not just left alone, so a button that already had one follows the
        // style too.
        button->setIcon(QIcon());
        return;
    }
    // Any kind other than Done and Cancel falls through to the help icon, so a new SheetButton
    // value needs its own branch.
    const QStyle::StandardPixmap pixmap = kind == SheetButton::Done     ? QStyle::SP_DialogOkButton
                                          : kind == SheetButton::Cancel ? QStyle::SP_DialogCancelButton
                                                                        : QStyle::SP_DialogHelpButton;
    button->setIcon(icons::styleIcon(pixmap, button));
}

} // namespace window
