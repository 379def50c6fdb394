#include "ui/docs/ZuWKWebView.h"

#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/SupportMail.h"
#include "ui/docs/DocumentationWindow.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>

#include <cmath>
#include <utility>
#include <vector>

namespace {

bool zoomPending(double factor) { return std::isfinite(factor) && factor > 0 && std::fabs(factor - 1) >= 0.0001; }

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

// What a page script would do with "style.zoom": every font of the page, whether the style sheet
// sized it or the default does, grows by the factor; each run gets its size set explicitly, so the
// document's default font stays as it is for the next page. (QTextEdit::zoomIn only changes the
// widget's font, which the style sheet's point sizes override.)
void ZuWKWebView::scaleFonts(QTextDocument *document, double factor)
{
    const double base = document->defaultFont().pointSizeF() > 0 ? document->defaultFont().pointSizeF() : 10;
    std::vector<std::pair<int, QTextCharFormat>> runs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const double size = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : base;
            QTextCharFormat scaled;
            scaled.setFontPointSize(size * factor);
            runs.emplace_back(fragment.position(), scaled);
            runs.emplace_back(fragment.position() + fragment.length(), QTextCharFormat());
        }
    QTextCursor cursor(document);
    cursor.beginEditBlock(); // one layout for the whole page, not one per run
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
        cursor.setPosition(runs[k].first);
        cursor.setPosition(runs[k + 1].first, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(runs[k].second);
    }
    cursor.endEditBlock();
}

ZuWKWebView::ZuWKWebView(QWidget *parent) : ZuWKWebView(QString(), parent) {}

ZuWKWebView::ZuWKWebView(const QString &localHTMLName, QWidget *parent) : QTextBrowser(parent), localHTMLName_(localHTMLName)
{
    setAccessibleName(tq::localized(QStringLiteral("Document")));
    // Every link passes linkClicked (a person's click) and then doSetSource (every navigation).
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ZuWKWebView::linkClicked);
    chooseBorder();
}

void ZuWKWebView::chooseBorder()
{
    // A thin grey line, lighter on a dark palette; chosen once, from the palette of this moment.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const int level = qRound((dark ? 0.27 : 0.72) * 255);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(level, level, level));
    setPalette(p);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void ZuWKWebView::setDisableScrolling(bool disable)
{
    disableScrolling_ = disable;
    const Qt::ScrollBarPolicy policy = disable ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
    if (!disable)
        setMinimumHeight(0);
    fitHeightToPage();
    updateGeometry();
}

QString ZuWKWebView::expandedRemoteAddress(const QString &address)
{
    QString expanded = address;
    return expanded.replace(QStringLiteral("$(CFBundleIdentifier)"), tq::appBundleIdentifier());
}

bool ZuWKWebView::allowsNavigation(const Navigation &n)
{
    const QString address = n.target.toString();
    if (!n.localPage.isEmpty() && address.startsWith(n.localPage.toString()))
        return true;
    if (!n.remoteAddress.isEmpty() && address.startsWith(n.remoteAddress))
        return true;
    if (address == QLatin1String("about:blank"))
        return true;
    if (n.openOnlyClicksInBrowser && !n.userClick)
        return true;
    // The view's neighbours: a page of the same documents (the Read Me links the FAQ) stays
    // here too, rather than opening a file in whatever program the desktop has for HTML.
    return !n.documentFolder.isEmpty() && DocumentationWindow::isOwnDocument(n.target, n.documentFolder);
}

QString ZuWKWebView::documentFolder(const QLocale &locale)
{
    const QString base = tq::resourceDirectory() + QStringLiteral("/docs/");
    for (const QString &language : locale.uiLanguages()) {
        const QString code = language.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (!code.isEmpty() && QFileInfo(base + code + QStringLiteral("/index.html")).isFile())
            return base + code;
    }
    return base + QStringLiteral("en");
}

QString ZuWKWebView::documentPath(const QString &page, const QLocale &locale)
{
    if (page.isEmpty() || page.contains(QStringLiteral("..")) || page.startsWith(u'/'))
        return {};
    const QString base = tq::resourceDirectory() + QStringLiteral("/docs/");
    for (const QString &folder : {documentFolder(locale), base + QStringLiteral("en")}) {
        const QString path = folder + u'/' + page;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void ZuWKWebView::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    startLoading();
}

void ZuWKWebView::startLoading()
{
    if (started_)
        return;
    started_ = true;
    if (!localHTMLName_.isEmpty())
        loadLocalPage();
    else
        showRemoteLink();
    finishLoad();
}

void ZuWKWebView::loadLocalPage()
{
    const QString path = documentPath(localHTMLName_);
    if (path.isEmpty()) {
        tq_log_level(kLogError, "Documentation: the page %@ is missing from %@", localHTMLName_, tq::resourceDirectory());
        setHtml(QStringLiteral("<p>%1</p>")
                    .arg(makeLocalizedString("The document \"%@\" is missing from this installation of Vigilon (looked in %@). "
                                             "Reinstalling Vigilon should bring it back.",
                                             localHTMLName_, tq::resourceDirectory() + QStringLiteral("/docs"))
                             .toHtmlEscaped()));
        return;
    }
    localURL_ = QUrl::fromLocalFile(path);
    folder_ = QFileInfo(path).absolutePath();
    setSource(localURL_);
}

void ZuWKWebView::showRemoteLink()
{
    // QTextBrowser shows local files only: a web page is a link to the browser.
    const QString remote = expandedRemoteAddress(remoteHTMLURL_);
    if (remote.isEmpty())
        return;
    setHtml(QStringLiteral("<p>%1</p><p><a href=\"%2\">%3</a></p>")
                .arg(tq::localized(QStringLiteral("This page is on the web; it opens in your browser:")).toHtmlEscaped(),
                     remote.toHtmlEscaped(), remote.toHtmlEscaped()));
}

void ZuWKWebView::finishLoad()
{
    if (zoomPending(zoomFactor_) && !localURL_.isEmpty())
        scaleFonts(document(), zoomFactor_);
    zoomFactor_ = 1;
    if (!localURL_.isEmpty() && remoteHTMLURL_.isEmpty() && !anchor_.isEmpty())
        QTimer::singleShot(0, this, [this] { scrollToAnchor(anchor_); });
    fitHeightToPage();
    updateGeometry();
    if (!didFinishInitialNavigation_) {
        didFinishInitialNavigation_ = true;
        emit initialNavigationFinished();
    }
}

void ZuWKWebView::linkClicked(const QUrl &link)
{
    clicking_ = true;
    setSource(link);
    clicking_ = false;
}

void ZuWKWebView::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    const QUrl target = name.isRelative() && source().isValid() ? source().resolved(name) : name;
    Navigation navigation;
    navigation.target = target;
    navigation.localPage = localURL_;
    navigation.remoteAddress = expandedRemoteAddress(remoteHTMLURL_);
    navigation.documentFolder = folder_;
    navigation.openOnlyClicksInBrowser = openOnlyClicksInBrowser_;
    navigation.userClick = clicking_;
    const bool allowed = allowsNavigation(navigation);
    if (allowed && !isWebAddress(target)) {
        QTextBrowser::doSetSource(target, type); // absolute, so that the next link resolves from here
        return;
    }
    // Cancelled, or a web page this view cannot show: web pages and mail in the user's own
    // programs; nothing else (a file of the system, a program) is opened from a document. An
    // allowed web page the program asked for (nobody clicked) does not open a browser by itself.
    const QString scheme = target.scheme().toLower();
    if (allowed && !clicking_) {
        tq_log_level(kLogDebug, "Documentation: %@ is a web page and is not shown in the view", target.toString());
        return;
    }
    if (isWebAddress(target) || scheme == QLatin1String("mailto"))
        tq::openWithSystem(target);
    else
        tq_log_level(kLogWarning, "Documentation: the link %@ is not opened", target.toString());
}

void ZuWKWebView::wheelEvent(QWheelEvent *event)
{
    if (disableScrolling_ || zoomPending(zoomFactor_)) {
        // The pane around the view scrolls. Handed over explicitly: Qt passes an ignored wheel
        // event on to the parent only when it came from the window system.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                QWheelEvent forwarded(area->viewport()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                                      event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                                      event->phase(), event->inverted(), event->source());
                QCoreApplication::sendEvent(area->viewport(), &forwarded);
                event->setAccepted(forwarded.isAccepted());
                return;
            }
        event->ignore();
        return;
    }
    QTextBrowser::wheelEvent(event);
}

void ZuWKWebView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitHeightToPage();
}

void ZuWKWebView::fitHeightToPage()
{
    // The page's height follows the width it is laid out at; the layout around the view then
    // gives it that height, and the pane around it scrolls.
    if (!disableScrolling_)
        return;
    document()->setTextWidth(viewport()->width());
    const int height = qCeil(document()->size().height()) + 2 * frameWidth();
    if (height != minimumHeight())
        setMinimumHeight(height);
}

QSize ZuWKWebView::sizeHint() const
{
    QSize hint = QTextBrowser::sizeHint();
    if (disableScrolling_)
        hint.setHeight(qCeil(document()->size().height()) + 2 * frameWidth());
    return hint;
}
