// Small pieces the panes of the main window are built from.
#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

class QAbstractButton;

namespace window {

// The 16-pixel status dot "dot_ok", "dot_warning", "dot_error", "dot_info" or "dot_disabled".
QPixmap dot(const QString &name);

// A label whose one link carries target; reachable with Tab, opened with Enter.
QLabel *linkLabel(const QString &text, const QString &target, const QString &accessibleName,
                  std::function<void(const QString &target)> action);

// A number field with its unit and the line that says what is wrong with it.
struct NumberField {
    QWidget *row;
    QLineEdit *field;
    QLabel *message;
};
NumberField numberField(const QString &accessibleName, const QString &unit);

// The content in a frameless scroll area that is not a Tab stop of its own.
QWidget *scrolled(QWidget *content);

// A document of the application (Read Me, FAQ, a check's help page), loaded the first time it
// is shown.
QWidget *documentView(const QString &page, const QString &accessibleName);

// One rule for the buttons that end a sheet: Done carries the style's OK icon, Cancel its cancel
// icon, Help its help icon, where the style gives dialog buttons icons at all (as
// QDialogButtonBox does), whether the button sits in a button box or not.
enum class SheetButton { Done, Cancel, Help };
void setSheetButtonIcon(QAbstractButton *button, SheetButton kind);

} // namespace window
