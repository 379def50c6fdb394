/*
 * Builds the two-page welcome wizard and hands its outcome to whoever opened it. The constructor
 * creates both pages with their controls up front; the first page only informs, the second holds
 * the two check boxes. Finishing emits finishedSetup(), which carries no data, so the receiver
 * reads autostart() and hideDock() from this object, which must still exist then.
 */
#include "ui/lifecycle/WelcomeAssistant.h"

#include "support/Format.h"
#include "ui/tray/IconLibrary.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The label has no parent yet; it gets one, and with it an owner, when a page's layout takes it
// in.
QLabel *paragraph(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

WelcomeAssistant::WelcomeAssistant(QWidget *parent) : QWizard(parent)
{
    setWindowTitle(tq::localized(QStringLiteral("Welcome to Vigilon")));
    setAccessibleName(tq::localized(QStringLiteral("Welcome to Vigilon")));
    setWizardStyle(QWizard::ModernStyle);
    setPixmap(QWizard::LogoPixmap, icons::applicationIcon().pixmap(64, 64));
    // Cancel stays available on the last page, so the user can still leave there without making a
    // choice.
    setOption(QWizard::NoCancelButtonOnLastPage, false);

    auto *intro = new QWizardPage;
    intro->setTitle(tq::localized(QStringLiteral("Welcome to Vigilon")));
    intro->setSubTitle(tq::localized(QStringLiteral("Vigilon watches the health of this computer's disks.")));
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->addWidget(paragraph(tq::localized(QStringLiteral(
        "It reads the drives' own S.M.A.R.T. health status and attributes, runs their self-tests, looks for "
        "I/O errors in the kernel's log, checks software RAID sets and the free space of your volumes."))));
    introLayout->addWidget(paragraph(tq::localized(QStringLiteral(
        "When something is wrong, its icon turns yellow or red and it tells you the way you choose: a panel, "
        "a desktop notification, an e-mail or an application it starts."))));
    introLayout->addStretch(1);
    addPage(intro);

    auto *choices = new QWizardPage;
    choices->setTitle(tq::localized(QStringLiteral("How Vigilon runs")));
    choices->setSubTitle(tq::localized(QStringLiteral("Vigilon can only warn you while it is running.")));
    auto *choicesLayout = new QVBoxLayout(choices);
    autostart_ = new QCheckBox(tq::localized(QStringLiteral("&Start Vigilon automatically when I log in")));
    // Both boxes start ticked, so a user who just clicks through gets autostart and the tray-only
    // display.
    autostart_->setChecked(true);
    // The visible text carries an & that marks its shortcut key; the accessible name is the same
    // text without it, so a changed label means changing both strings.
    autostart_->setAccessibleName(tq::localized(QStringLiteral("Start Vigilon automatically when I log in")));
    hideDock_ = new QCheckBox(tq::localized(QStringLiteral("Show Vigilon only in the system &tray, not in the taskbar")));
    hideDock_->setChecked(true);
    hideDock_->setAccessibleName(tq::localized(QStringLiteral("Show Vigilon only in the system tray, not in the taskbar")));
    choicesLayout->addWidget(autostart_);
    choicesLayout->addWidget(hideDock_);
    choicesLayout->addStretch(1);
    addPage(choices);

    setButtonText(QWizard::FinishButton, tq::localized(QStringLiteral("Start Monitoring")));
    button(QWizard::FinishButton)->setAccessibleName(tq::localized(QStringLiteral("Start Monitoring")));
    // QWizard emits accepted() for Finish but not for Cancel or Escape, so a cancelled assistant
    // stays silent.
    connect(this, &QWizard::accepted, this, &WelcomeAssistant::finishedSetup);
    resize(560, 420);
}

bool WelcomeAssistant::autostart() const { return autostart_->isChecked(); }
bool WelcomeAssistant::hideDock() const { return hideDock_->isChecked(); }
