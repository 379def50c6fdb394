/*
 * Builds a window-modal sheet from one list of setting keys and titles, giving each entry a label,
 * an editor, a reset button and a message line. The constructor ties each editor to its setting
 * through a SettingsBinder, which also gets the length limit and the label for messages. A reset
 * removes the stored value and then has the binder refresh that one key, while the Done button
 * commits pending edits before the dialog accepts. The key list is derived from the same entries,
 * so a new entry reaches both the sheet and the list of keys.
 */
#include "ui/window/TextsSheet.h"

#include "core/CheckRegistry.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "ui/window/SettingsBinder.h"
#include "ui/window/WindowParts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace tq;

namespace {
constexpr int kMaxTemplate = 4000;
} // namespace

// The checks' own templates from the registry, then those of every message.
QList<TextsSheet::Entry> TextsSheet::entries()
{
    QList<Entry> out;
    // An entry keeps its title as a bare pointer, so the registry's title text must outlive the
    // list. The order here is the order of the rows.
    for (const CheckDescription &check : checkRegistry())
        for (const CheckText &text : check.texts)
            out.append({QString::fromLatin1(text.key), text.title});
    // Titles stay untranslated here; the constructor passes each through translated() when it
    // builds the row.
    out.append({QStringLiteral("email_subject"), VG_TR_NOOP("Subject of warnings")});
    out.append({QStringLiteral("email_appendix"), VG_TR_NOOP("Host facts in e-mails")});
    out.append({QStringLiteral("email_daily_subject"), VG_TR_NOOP("Subject of the daily report")});
    return out;
}

QStringList TextsSheet::keys()
{
    QStringList out;
    for (const Entry &e : entries())
        out.append(e.key);
    return out;
}

TextsSheet::TextsSheet(QWidget *parent) : QDialog(parent), binder_(new SettingsBinder(this))
{
    setWindowTitle(translated("Notification Texts"));
    setAccessibleName(translated("Notification Texts"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(translated("Placeholders: %D the disk, %C the check, %S the status, %F the full message. In the host facts: %N the computer's model, %H the host name, %4 and %6 the IP addresses, %M the network card's address."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setColumnStretch(1, 1);
    int row = 0;
    const QList<Entry> all = entries();
    for (const Entry &entry : all) {
        const QString key = entry.key;
        const char *title = entry.title;
        auto *label = new QLabel(translated(title) + QLatin1Char(':'));
        auto *message = SettingsBinder::messageLabel();
        QWidget *field;
        // The end of the key picks the editor: "email_daily_subject" gets a single line of up to
        // 500, "email_appendix" a multi-line field of up to kMaxTemplate. A registry key ending in
        // "subject" would get the single line too.
        if (key.endsWith(QLatin1String("subject"))) {
            auto *line = new QLineEdit;
            binder_->bindText(line, key, 500, message);
            field = line;
        } else {
            auto *text = new QPlainTextEdit;
            // Without this, Tab would be typed into the template and keyboard users could not move
            // on to the next field.
            text->setTabChangesFocus(true);
            text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 12);
            binder_->bindText(text, key, kMaxTemplate, message);
            field = text;
        }
        field->setAccessibleName(translated(title));
        label->setBuddy(field);
        auto *reset = new QPushButton(translated("Default"));
        reset->setAccessibleName(makeLocalizedString("Restore the default: %@", translated(title)));
        // The key is captured by value because the click comes long after the loop's variables are
        // gone. The refresh has to follow the removal, or the field would be refreshed from the
        // old value.
        connect(reset, &QPushButton::clicked, this, [this, key] {
            removeDefault(key);
            binder_->refresh({key});
        });
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(field, row, 1);
        grid->addWidget(reset, row, 2, Qt::AlignTop);
        // The message sits under its field, so an entry takes two grid rows: the third one uses
        // rows 4 and 5.
        grid->addWidget(message, row + 1, 1);
        row += 2;
    }
    auto *area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to its fields, and the area follows the focused one.
    area->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(area, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(translated("Done"));
    window::setSheetButtonIcon(buttons->button(QDialogButtonBox::Close), window::SheetButton::Done);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(translated("Close the notification texts"));
    // A Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        binder_->commitPendingEdits();
        accept();
    });
    layout->addWidget(buttons);
    resize(640, 560);
}
