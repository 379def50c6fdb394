/*
 * Builds a window-modal dialog with a labelled field for each preference key in a scrolling grid,
 * and leaves loading, checking and storing to SettingsBinder. The constructor walks keys() in step
 * with a parallel array of titles and connects a reset button per field. There is no cancel step
 * that undoes edits: the binder stores valid texts as fields are edited, and Done only has to
 * commit the field still in use.
 */
#include "ui/window/TextsSheet.h"

#include "support/Format.h"
#include "support/Settings.h"
#include "ui/window/SettingsBinder.h"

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
// The limit in characters for the multi-line texts; the one-line subjects get 500 instead.
constexpr int kMaxTemplate = 4000;
} // namespace

const QStringList &TextsSheet::keys()
{
    // The order sets the order of the fields and must match titles in the constructor. A key added
    // here needs a title at the same position, or titles[i] reads past the array's end.
    static const QStringList list{QStringLiteral("smart_notification_text"), QStringLiteral("smart_watch_notification_text"),
                                  QStringLiteral("ioerror_notification_text"),
                                  QStringLiteral("raid_notification_text"),  QStringLiteral("diskspace_notification_text"),
                                  QStringLiteral("email_subject"),           QStringLiteral("email_appendix"),
                                  QStringLiteral("email_daily_subject")};
    return list;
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
    // The titles stay untranslated in the array and go through translated() where they are used,
    // for the label, the accessible name and the reset button.
    const char *titles[] = {VG_TR_NOOP("S.M.A.R.T. message"), VG_TR_NOOP("S.M.A.R.T. disk watch message"), VG_TR_NOOP("I/O-error message"), VG_TR_NOOP("R.A.I.D. message"), VG_TR_NOOP("Disk-space message"),
                            VG_TR_NOOP("Subject of warnings"), VG_TR_NOOP("Host facts in e-mails"), VG_TR_NOOP("Subject of the daily report")};
    int row = 0;
    for (int i = 0; i < keys().size(); ++i) {
        const QString key = keys()[i];
        auto *label = new QLabel(translated(titles[i]) + QLatin1Char(':'));
        auto *message = SettingsBinder::messageLabel();
        QWidget *field;
        // The key's ending chooses the editor: email_daily_subject gets a single line,
        // email_appendix a multi-line field. A new key ending in "subject" would get a single line
        // too.
        if (key.endsWith(QLatin1String("subject"))) {
            auto *line = new QLineEdit;
            binder_->bindText(line, key, 500, message);
            field = line;
        } else {
            auto *text = new QPlainTextEdit;
            // Tab would otherwise be typed into the template and keyboard users could not leave
            // the field with it.
            text->setTabChangesFocus(true);
            // The height is fixed whatever the text's length: a line spacing of 16 gives 16 * 4 +
            // 12 = 76 pixels, and longer texts scroll inside the field.
            text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 12);
            binder_->bindText(text, key, kMaxTemplate, message);
            field = text;
        }
        field->setAccessibleName(translated(titles[i]));
        label->setBuddy(field);
        auto *reset = new QPushButton(translated("Default"));
        reset->setAccessibleName(makeLocalizedString("Restore the default: %@", translated(titles[i])));
        // Removing the stored value lets the built-in text apply again, and the refresh then loads
        // it into this one field, leaving the others as they are.
        connect(reset, &QPushButton::clicked, this, [this, key] {
            removeDefault(key);
            binder_->refresh({key});
        });
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(field, row, 1);
        grid->addWidget(reset, row, 2, Qt::AlignTop);
        grid->addWidget(message, row + 1, 1);
        // An entry takes two grid rows, the second for its message: the entry at index 3 has its
        // field in row 6 and its message in row 7.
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
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(translated("Close the notification texts"));
    // A Close button has the reject role, so its click arrives as rejected. The commit comes
    // before accept() because the focused field may hold text whose editing has not ended.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        binder_->commitPendingEdits();
        accept();
    });
    layout->addWidget(buttons);
    resize(640, 560);
}
