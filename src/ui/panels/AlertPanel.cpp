/*
 * Builds a modal question from a request and turns the user's reaction into an answer. The
 * constructor lays out icon, texts, at most one accessory control and the buttons; makeAccessory()
 * stores the control it creates in a member, and answer() later tests those members to see which
 * value to read back. Buttons, shortcuts and Escape all close the panel through done() with the
 * first button's code plus the button's index, so the order of the request's buttons decides what
 * the caller gets.
 */
#include "ui/panels/AlertPanel.h"

#include "support/Environment.h"
#include "ui/tray/IconLibrary.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Control sizes in device-independent pixels, one to one with the points they were drawn in.
constexpr int kControlWidth = 310;
constexpr int kControlHeight = 24;
constexpr int kTextAreaHeight = 200;
constexpr int kRadioListWidth = 269;
// The radio list's height is this times the number of choices, which fits only while its layout
// has no margins or spacing.
constexpr int kRadioRowHeight = 17;

QPixmap panelIcon(const QString &path)
{
    // An empty path means the application's own icon, and the state icon's marker means whatever
    // the window icon is at this moment; other paths are loaded. An icon that comes out null is
    // replaced by the style's information icon.
    QIcon icon = path.isEmpty() ? icons::applicationIcon() : path == tq::kAlertStateIcon ? QApplication::windowIcon() : icons::iconAtPath(path);
    if (icon.isNull())
        icon = icons::styleIcon(QStyle::SP_MessageBoxInformation);
    return icon.pixmap(64, 64);
}

} // namespace

// Inserts the invisible word joiner U+2060, which forbids a line break where it stands.
// "/etc/fstab" gets two, one after each slash, while the slashes in "and / or" and at the end of
// "/var/" get none.
QString keptTogetherPaths(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // A slash followed by more of a path: nothing may break after it.
        if (text[i] == u'/' && i + 1 < text.size() && !text[i + 1].isSpace())
            out += QChar(0x2060);
    }
    return out;
}

namespace {

// An accessible name is one line; long messages are shortened for it.
QString accessibleText(const QString &text)
{
    // Line breaks and runs of blanks become single spaces first. A text of 121 characters is then
    // cut to 119 plus the ellipsis, 120 in all; one of 120 stays whole.
    QString line = text.simplified();
    return line.size() > 120 ? line.left(119) + QStringLiteral("…") : line;
}

} // namespace

AlertPanel::AlertPanel(const tq::AlertRequest &request, QWidget *parent) : QDialog(parent), request_(request)
{
    setWindowTitle(tq::appName());
    setModal(true);

    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(panelIcon(request.iconPath));
    // An icon may deliver a smaller pixmap than asked for; the fixed size keeps the text column in
    // place.
    iconLabel->setFixedSize(64, 64);
    iconLabel->setAccessibleName(tr("Icon"));

    auto *title = new QLabel(request.title, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without this the label would guess the format, and a title that looks like HTML would be
    // rendered as such.
    title->setTextFormat(Qt::PlainText);

    auto *column = new QVBoxLayout;
    column->addWidget(title);
    if (!request.message.isEmpty()) {
        auto *message = new QLabel(keptTogetherPaths(request.message), this);
        message->setWordWrap(true);
        message->setTextFormat(Qt::PlainText);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(message);
    }
    if (QWidget *accessory = makeAccessory())
        column->addWidget(accessory);

    auto *row = new QHBoxLayout;
    row->addStretch();
    // The first button sits rightmost, the others to its left in order; Tab visits them in
    // order, the first first.
    for (int k = 0; k < request.buttons.size(); ++k) {
        const tq::AlertButton &spec = request.buttons[k];
        auto *button = new QPushButton(spec.title, this);
        // In a dialog a push button is auto-default, so the focused one would take Return from the
        // button whose keys name it.
        button->setAutoDefault(false);
        button->setAccessibleName(spec.title);
        // Copied per button because k moves on; the click handler needs this button's own code.
        const int result = tq::kAlertFirstButton + k;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        for (const QString &key : spec.keys) {
            if (key == QStringLiteral("Return")) {
                button->setDefault(true);
            } else if (key != QStringLiteral("Escape")) {
                // Escape gets no shortcut here, since QDialog turns that key into a call of
                // reject(), which looks up the button.
                auto *shortcut = new QShortcut(QKeySequence::fromString(key, QKeySequence::PortableText), this);
                connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
            }
        }
        buttons_.append(button);
        // Index 0 is the stretch, so inserting at 1 pushes the earlier buttons to the right: A, B,
        // C end up as C, B, A. Tab follows the order of creation and still starts with A.
        row->insertWidget(1, button);
    }
    column->addLayout(row);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    layout->addLayout(column, 1);
    // The dialog follows its content's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setAccessibleName(accessibleText(request.title));
    setAccessibleDescription(accessibleText(request.message));
}

// Reads request_, not the constructor's argument, and returns nullptr when there is nothing to
// add. The control's accessible name is mostly the panel's title, as no label stands beside it.
QWidget *AlertPanel::makeAccessory()
{
    const QString name = accessibleText(request_.title);
    switch (request_.accessory) {
    case tq::AlertAccessory::None:
        return nullptr;
    case tq::AlertAccessory::Input:
    case tq::AlertAccessory::SecureInput:
        line_ = new QLineEdit(request_.text, this);
        line_->setFixedSize(kControlWidth, kControlHeight);
        if (request_.accessory == tq::AlertAccessory::SecureInput)
            line_->setEchoMode(QLineEdit::Password);
        line_->setAccessibleName(name);
        setFocusProxy(line_);
        return line_;
    case tq::AlertAccessory::Checkbox:
        checkbox_ = new QCheckBox(request_.checkboxTitle, this);
        checkbox_->setChecked(request_.checkboxState);
        checkbox_->setFixedSize(kControlWidth, kControlHeight);
        checkbox_->setAccessibleName(request_.checkboxTitle);
        return checkbox_;
    case tq::AlertAccessory::ColorWell:
        colourWell_ = new QPushButton(this);
        colourWell_->setFixedSize(kControlWidth, kControlHeight);
        colourWell_->setAutoDefault(false);
        colourWell_->setAccessibleName(tr("Colour"));
        // Must come after colourWell_ is set, because setColour() paints that button.
        setColour(request_.colour.isEmpty() ? QStringLiteral("#000000") : request_.colour);
        connect(colourWell_, &QPushButton::clicked, this, [this] {
            // Cancelling the colour dialog yields an invalid colour, and the former one stays.
            const QColor chosen = QColorDialog::getColor(QColor(colour_), this, request_.title);
            if (chosen.isValid())
                setColour(chosen.name(QColor::HexRgb));
        });
        return colourWell_;
    case tq::AlertAccessory::InputText:
    case tq::AlertAccessory::OutputText:
        textArea_ = new QPlainTextEdit(request_.text, this);
        textArea_->setFixedSize(kControlWidth, kTextAreaHeight);
        textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        textArea_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        textArea_->setReadOnly(request_.accessory == tq::AlertAccessory::OutputText);
        // Tab moves on to the buttons instead of typing a tab character into the text.
        textArea_->setTabChangesFocus(true);
        textArea_->setAccessibleName(name);
        return textArea_;
    case tq::AlertAccessory::SelectionPopup:
        popup_ = new QComboBox(this);
        popup_->addItems(request_.choices);
        // An index outside the list is pulled to its nearest end: with three choices, 7 selects 2
        // and -1 selects 0.
        popup_->setCurrentIndex(qBound(0, request_.selectedIndex, int(request_.choices.size()) - 1));
        popup_->setFixedSize(kControlWidth, kControlHeight);
        popup_->setAccessibleName(name);
        return popup_;
    case tq::AlertAccessory::SelectionMatrix: {
        auto *list = new QWidget(this);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        radios_ = new QButtonGroup(list);
        for (int k = 0; k < request_.choices.size(); ++k) {
            auto *radio = new QRadioButton(request_.choices[k], list);
            radio->setFixedHeight(kRadioRowHeight);
            radio->setAccessibleName(request_.choices[k]);
            radio->setChecked(k == 0);
            // The row number serves as the button's id, so checkedId() in answer() is directly the
            // index of the choice.
            radios_->addButton(radio, k);
            rows->addWidget(radio);
        }
        list->setFixedSize(kRadioListWidth, kRadioRowHeight * int(request_.choices.size()));
        list->setAccessibleName(name);
        return list;
    }
    }
    return nullptr;
}

void AlertPanel::setColour(const QString &colour)
{
    // Normalised to #rrggbb before it reaches the style sheet and the answer: "red" becomes
    // "#ff0000", an alpha part is dropped, and text that is no colour becomes black.
    colour_ = QColor(colour).isValid() ? QColor(colour).name(QColor::HexRgb) : QStringLiteral("#000000");
    colourWell_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid palette(mid); }").arg(colour_));
    // The button shows its colour only as a fill, so the value is also given as text for screen
    // readers and as a tooltip.
    colourWell_->setAccessibleDescription(colour_);
    colourWell_->setToolTip(colour_);
}

tq::AlertAnswer AlertPanel::answer() const
{
    tq::AlertAnswer answer;
    // A result below the button codes, as when no button has closed the panel, is reported as the
    // first button.
    answer.result = result() >= tq::kAlertFirstButton ? result() : tq::kAlertFirstButton;
    // Starts from the request's own values, so fields without a control come back as they were
    // given; the control that exists overwrites its field below.
    answer.text = request_.text;
    answer.checkboxState = request_.checkboxState;
    answer.colour = request_.colour;
    answer.selectedIndex = request_.selectedIndex;
    if (line_)
        answer.text = line_->text();
    if (textArea_)
        answer.text = textArea_->toPlainText();
    if (checkbox_)
        answer.checkboxState = checkbox_->isChecked();
    if (colourWell_)
        answer.colour = colour_;
    if (popup_)
        answer.selectedIndex = popup_->currentIndex();
    // checkedId() is -1 when no row is checked, which is reported as the first choice.
    if (radios_)
        answer.selectedIndex = qMax(0, radios_->checkedId());
    return answer;
}

// QDialog calls this for Escape and for closing the window. The first button that lists Escape
// answers with its own code, just as if it had been clicked.
void AlertPanel::reject()
{
    for (int k = 0; k < request_.buttons.size(); ++k)
        if (request_.buttons[k].keys.contains(QStringLiteral("Escape"))) {
            done(tq::kAlertFirstButton + k);
            return;
        }
    // A panel is answered with one of its buttons: without a cancelling one it stays.
}

void AlertPanel::showEvent(QShowEvent *event)
{
    // The base class handles the event first; then the panel is brought to the front, and a text
    // line, if there is one, takes the focus so that typing can start at once.
    QDialog::showEvent(event);
    raise();
    activateWindow();
    if (line_)
        line_->setFocus();
}
