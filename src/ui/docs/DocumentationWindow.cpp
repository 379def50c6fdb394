/*
 * Shows the help pages and decides where a link leads. The browser follows no link by itself:
 * clicks arrive in linkActivated(), the program's own requests in showPage(), and both ask
 * isOwnDocument() before a page is loaded. Each load gives a document with its original font
 * sizes, so the sourceChanged handler applies the current zoom again, with zoomedPage_ telling a
 * new page from a jump within the same one.
 */
#include "ui/docs/DocumentationWindow.h"
#include "ui/docs/ZuWKWebView.h"

#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/SupportMail.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

DocumentationWindow::DocumentationWindow(QWidget *parent) : QWidget(parent), browser_(new QTextBrowser(this))
{
    setWindowTitle(tq::localized(QStringLiteral("Vigilon Help")));
    setAccessibleName(tq::localized(QStringLiteral("Vigilon Help")));
    browser_->setAccessibleName(tq::localized(QStringLiteral("Document")));
    // Navigation is ours to decide, link by link.
    browser_->setOpenLinks(false);
    // Page names such as "index.html" are relative; the browser looks them up in this folder.
    browser_->setSearchPaths({documentFolder()});
    connect(browser_, &QTextBrowser::anchorClicked, this, &DocumentationWindow::linkActivated);

    auto *back = new QPushButton(tq::localized(QStringLiteral("Back")));
    auto *home = new QPushButton(tq::localized(QStringLiteral("Contents")));
    back->setAccessibleName(tq::localized(QStringLiteral("Back")));
    home->setAccessibleName(tq::localized(QStringLiteral("Contents")));
    back->setShortcut(QKeySequence::Back);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    // The browser reports only changes of its history, so the button has to start out disabled.
    back->setEnabled(false);
    connect(home, &QPushButton::clicked, this, [this] { showPage(QStringLiteral("index.html")); });
    // Zoom from the keyboard, as a browser does: the style sheet sizes every font in points, so
    // the page's fonts are scaled (QTextEdit::zoomIn changes only the widget's font), and again
    // for every page loaded later.
    connect(new QShortcut(QKeySequence::ZoomIn, this), &QShortcut::activated, this, [this] { zoomBy(1.1); });
    connect(new QShortcut(QKeySequence::ZoomOut, this), &QShortcut::activated, this, [this] { zoomBy(1 / 1.1); });
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl &source) {
        // A jump from faq.html to faq.html#smart_error keeps the document with its fonts already
        // scaled. Without dropping the fragment it would count as a new page and be scaled twice.
        const QUrl page = source.adjusted(QUrl::RemoveFragment);
        if (page != zoomedPage_ && std::fabs(zoom_ - 1) >= 0.0001)
            ZuWKWebView::scaleFonts(browser_->document(), zoom_);
        // Noted at zoom 1 as well: if the user zooms later, zoomBy() scales this document, and a
        // jump to one of its anchors must not do so again.
        zoomedPage_ = page;
    });

    auto *bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(home);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);
    resize(760, 640);
}

void DocumentationWindow::zoomBy(double factor)
{
    const double zoom = std::clamp(zoom_ * factor, 0.5, 3.0);
    // The fonts already carry zoom_, so they are scaled by the ratio alone. From 2.9 a step up
    // would be 3.19, is held at 3, and scales by 3 / 2.9; at the limit the ratio is 1.
    ZuWKWebView::scaleFonts(browser_->document(), zoom / zoom_);
    zoom_ = zoom;
}

QString DocumentationWindow::documentFolder()
{
    return ZuWKWebView::documentFolder();
}

bool DocumentationWindow::isOwnDocument(const QUrl &link, const QString &folder)
{
    if (link.isRelative() && link.path().isEmpty())
        return true; // an anchor on this page
    // path() leaves out the fragment, so "faq.html#smart_error" is looked up as faq.html. The file
    // has to exist, and a path with ".." in it is refused.
    if (link.isRelative())
        return QFileInfo(QDir(folder).filePath(link.path())).isFile() && !link.path().contains(QStringLiteral(".."));
    // Canonical paths have links and ".." resolved, and are empty for a file that does not exist.
    // The added slash keeps a neighbour such as "en-old" from passing as "en".
    if (link.isLocalFile())
        return QFileInfo(link.toLocalFile()).canonicalFilePath().startsWith(QDir(folder).canonicalPath() + u'/');
    return false;
}

bool DocumentationWindow::showPage(const QString &page)
{
    const QUrl link(page);
    if (!isOwnDocument(link, documentFolder())) {
        // Not an empty window: say what is missing and where it was looked for.
        tq_log_level(kLogError, "Documentation: the page %@ is missing from %@", page, documentFolder());
        // The finished sentence is escaped as a whole, so a page name or folder with "<" or "&" in
        // it shows as text.
        browser_->setHtml(QStringLiteral("<p>%1</p>")
                              .arg(makeLocalizedString("The document \"%@\" is missing from this installation of Vigilon (looked in %@). "
                                                       "Reinstalling Vigilon should bring it back.",
                                                       link.path(), tq::resourceDirectory() + QStringLiteral("/docs"))
                                       .toHtmlEscaped()));
        return false;
    }
    browser_->setSource(link);
    return true;
}

void DocumentationWindow::linkActivated(const QUrl &link)
{
    if (isOwnDocument(link, documentFolder())) {
        // An anchor on this page needs no load: scrolling keeps the document and its scaled fonts.
        if (link.isRelative() && link.path().isEmpty())
            browser_->scrollToAnchor(link.fragment());
        else
            browser_->setSource(link);
        return;
    }
    // Web pages and mail in the user's own programs; nothing else (a file of the system, a
    // program) is opened from a document.
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto"))
        tq::openWithSystem(link);
    else
        tq_log_level(kLogWarning, "Documentation: the link %@ is not opened", link.toString());
}
