/*
 * Tests the document view: which navigation stays in it, which goes to the user's programs, how it
 * zooms and scrolls, and which language's page it loads. The decision about a link is checked
 * first as a pure function and then through a live view, where anchorClicked stands for a click
 * and setSource() for the program. A view loads its page when shown or on startLoading(), so
 * options are set before that. Some tests build a resource directory of their own and name it in
 * an environment variable, while others read the real documents and check that all languages
 * match.
 */
#include "support/Environment.h"
#include "support/SupportMail.h"
#include "support/Translations.h"
#include "ui/docs/DocumentationWindow.h"
#include "ui/docs/ZuWKWebView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Every address a view hands to the user's programs.
struct OpenedLinks {
    QList<QUrl> urls;
    OpenedLinks()
    {
        // The opener keeps a pointer to this object, so it must stay where it was created and is
        // not to be copied. Returning true reports the address as opened.
        tq::setURLOpener([this](const QUrl &url) {
            urls.append(url);
            return true;
        });
    }
    // Takes the opener away before the list it writes to is gone, also when an ASSERT leaves the
    // test early.
    ~OpenedLinks() { tq::setURLOpener({}); }
};

// The point size of the first character of the first block holding text.
double firstHeadingSize(QTextDocument *document)
{
    // Only a level 1 heading with more than three characters after trimming counts; ordinary text
    // before it is passed over. Without such a heading the result is 0, which the zoom test rules
    // out before comparing.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (block.text().trimmed().size() > 3 && block.blockFormat().headingLevel() == 1) {
            // The cursor starts in front of the first character and must pass it, because
            // charFormat() describes the character before the position.
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::NextCharacter);
            return cursor.charFormat().fontPointSize();
        }
    return 0;
}

// Puts the rule to the test without a view: everything it depends on is in the Navigation value.
TEST(DocumentationView, NavigationDecision)
{
    // A fixed locale keeps the folder independent of the language of the machine that runs the
    // test.
    const QString folder = ZuWKWebView::documentFolder(QLocale::c());
    const QUrl local = QUrl::fromLocalFile(folder + QStringLiteral("/index.html"));
    // The placeholder is replaced by the program's identifier. Only the expanded form counts
    // later: the table below refuses the address with the placeholder still in it.
    const QString remote = ZuWKWebView::expandedRemoteAddress(QStringLiteral("https://vigilon.example/$(CFBundleIdentifier)/news"));
    EXPECT_EQ(remote, QStringLiteral("https://vigilon.example/com.quorvex.Vigilon/news"));

    struct Row {
        QString target;
        bool onlyClicks;
        bool userClick;
        // True means that the view may load the target itself. False says only that it may not,
        // not whether another program gets it.
        bool allowed;
        const char *why;
    };
    const QString page = local.toString();
    const QString own = QUrl::fromLocalFile(folder + QStringLiteral("/faq.html")).toString();
    // The setting for clicks matters only where a foreign address is concerned: the same web page
    // is allowed when the program navigates and refused when a person clicked. With the setting
    // off, a navigation by the program is refused just like a click.
    const Row rows[] = {
        {page, false, true, true, "the local page"},
        {page + QStringLiteral("#warnings"), false, true, true, "an anchor of the local page"},
        {own + QStringLiteral("#smart_error"), false, true, true, "another page of the same documents"},
        {QStringLiteral("help_raid.html"), false, true, true, "a relative link to one of our pages"},
        {QUrl::fromLocalFile(folder + QStringLiteral("/no_such_page.html")).toString(), false, true, false, "a page we do not have"},
        {QStringLiteral("file:///etc/passwd"), false, true, false, "a file of the system"},
        {QStringLiteral("https://www.smartmontools.org/"), false, true, false, "a foreign web page"},
        {QStringLiteral("mailto:someone@example.org"), false, true, false, "mail"},
        {QStringLiteral("about:blank"), false, true, true, "the empty page"},
        {remote + QStringLiteral("/2026.html"), false, true, true, "below the remote address"},
        {QStringLiteral("https://vigilon.example/$(CFBundleIdentifier)/news"), false, true, false, "the unexpanded remote address"},
        {QStringLiteral("https://www.smartmontools.org/"), true, false, true, "only clicks leave: the program navigates"},
        {QStringLiteral("https://www.smartmontools.org/"), true, true, false, "only clicks leave: a person clicked"},
        {QStringLiteral("file:///etc/passwd"), false, false, false, "the program navigates, clicks-only not set"},
    };
    for (const Row &row : rows) {
        // Filled anew for each row, so no flag of an earlier row remains.
        ZuWKWebView::Navigation n;
        n.target = QUrl(row.target);
        n.localPage = local;
        n.remoteAddress = remote;
        n.documentFolder = folder;
        n.openOnlyClicksInBrowser = row.onlyClicks;
        n.userClick = row.userClick;
        EXPECT_EQ(ZuWKWebView::allowsNavigation(n), row.allowed) << row.why << ": " << qPrintable(row.target);
    }
}

TEST(DocumentationView, LinksStayOrLeaveAsDecided)
{
    OpenedLinks opened;
    ZuWKWebView view(QStringLiteral("index.html"));
    view.resize(500, 400);
    EXPECT_TRUE(view.document()->isEmpty()) << "nothing is read before the view is shown";
    // Showing the view starts the loading, and the page is there when show() returns: the next
    // line checks it without running the event loop.
    view.show();
    ASSERT_TRUE(view.didFinishInitialNavigation());
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Vigilon")));
    const QUrl index = view.source();

    // Three foreign targets, two outcomes: the web and mail addresses go to the user's programs,
    // the file address goes nowhere. None of them changes the page in the view.
    emit view.anchorClicked(QUrl(QStringLiteral("https://www.smartmontools.org/")));
    emit view.anchorClicked(QUrl(QStringLiteral("mailto:someone@example.org")));
    emit view.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(view.source(), index) << "the view stays on its page";
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(QStringLiteral("https://www.smartmontools.org/")),
                                        QUrl(QStringLiteral("mailto:someone@example.org"))}));

    // The relative link is resolved against the page being shown, so the source becomes a full
    // address that keeps its anchor.
    emit view.anchorClicked(QUrl(QStringLiteral("faq.html#permissions")));
    EXPECT_TRUE(view.source().toString().endsWith(QStringLiteral("/faq.html#permissions"))) << qPrintable(view.source().toString());
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("S.M.A.R.T.")));
}

TEST(DocumentationView, OnlyClicksLeaveWhenAsked)
{
    // A real, readable file, so that a view that does not show it has refused it rather than
    // failed to find it.
    QTemporaryDir elsewhere;
    QFile page(elsewhere.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>A page outside the documents</p></body></html>");
    page.close();
    const QUrl outside = QUrl::fromLocalFile(page.fileName());

    for (const bool onlyClicks : {false, true}) {
        // Created inside the loop, so each round counts from zero.
        OpenedLinks opened;
        ZuWKWebView view(QStringLiteral("help_smart.html"));
        view.setOpenOnlyClicksInBrowser(onlyClicks);
        view.startLoading();
        view.setSource(outside); // the program navigates, nobody clicked
        // The file is shown only in the round that restricts clicks. In the other round it is not
        // passed to a program either, since the count after the web page below is 1 and not 2.
        EXPECT_EQ(view.toPlainText().contains(QStringLiteral("outside the documents")), onlyClicks);
        view.setSource(QUrl(QStringLiteral("https://www.kernel.org/doc/")));
        EXPECT_EQ(opened.urls.size(), onlyClicks ? 0 : 1) << "a web page the program asks for opens no browser when it may stay";
        // With the setting off, the program's request and this click make 2. With it on, the
        // request stayed in the view and only the click counts, making 1.
        emit view.anchorClicked(QUrl(QStringLiteral("https://www.kernel.org/")));
        EXPECT_EQ(opened.urls.size(), onlyClicks ? 1 : 2) << "a click on a foreign link always leaves";
    }
}

TEST(DocumentationView, ZoomIsAppliedOnceToTheFirstPage)
{
    // An unzoomed view gives the size to compare with, so the test does not depend on the
    // stylesheet's numbers.
    ZuWKWebView plain(QStringLiteral("index.html"));
    plain.startLoading();
    const double size = firstHeadingSize(plain.document());
    ASSERT_GT(size, 0);

    ZuWKWebView zoomed(QStringLiteral("index.html"));
    // Set before loading, since the factor is applied to the page as it loads. It then returns to
    // 1, which is why the reload below comes back in the original size.
    zoomed.setZoomFactor(1.25);
    zoomed.startLoading();
    EXPECT_DOUBLE_EQ(firstHeadingSize(zoomed.document()), size * 1.25);
    EXPECT_DOUBLE_EQ(zoomed.zoomFactor(), 1) << "the factor is used up";
    zoomed.reload();
    EXPECT_DOUBLE_EQ(firstHeadingSize(zoomed.document()), size) << "a reload is not zoomed again";
}

TEST(DocumentationView, ScrollsToItsAnchor)
{
    ZuWKWebView view(QStringLiteral("faq.html"));
    // Only noted here; the scrolling happens once the page is loaded and laid out. The small view
    // ensures that the page is longer than what is visible.
    view.setScrollToAnchor(QStringLiteral("history_age"));
    view.resize(400, 300);
    view.show();
    // The scroll bar gets its range from the layout, which may need the event loop to run.
    QApplication::processEvents();
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
}

TEST(DocumentationView, WithoutScrollingTheWheelMovesThePaneAround)
{
    QScrollArea pane;
    // Created without a parent because ownership passes on: the layout gives the view to content,
    // and the pane takes content in setWidget().
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *view = new ZuWKWebView(QStringLiteral("help_smart.html"));
    // A view that does not scroll has to grow to the height of its page and leave the scrolling to
    // the pane.
    view->setDisableScrolling(true);
    layout->addWidget(view);
    pane.setWidget(content);
    pane.setWidgetResizable(true);
    pane.resize(500, 300);
    pane.show();
    for (int k = 0; k < 3; ++k) // the page's height reaches the pane's layout in steps
        QApplication::processEvents();
    // The pane is 300 high, so a taller view also shows that there is something to scroll in the
    // next step.
    EXPECT_GT(view->height(), 300) << "the view is as tall as its page";

    // An angle of -120 is one notch of a common wheel, turned towards the user, and scrolls down.
    // The event is sent to the viewport, where a scroll area receives its wheel events.
    QWheelEvent wheel(QPointF(20, 20), view->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_GT(pane.verticalScrollBar()->value(), 0) << "the wheel over the view scrolls the pane";
}

TEST(DocumentationView, RemoteAddressOnlyIsALinkToTheBrowser)
{
    OpenedLinks opened;
    // Built without a page name, so the remote address is all it has.
    ZuWKWebView view;
    view.setRemoteHTMLURL(QStringLiteral("https://vigilon.example/$(CFBundleIdentifier)/news"));
    view.startLoading();
    // With nothing local to load, the view must report itself finished at once, or whoever waits
    // for it would wait for ever.
    EXPECT_TRUE(view.didFinishInitialNavigation()) << "no local page to wait for";
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("https://vigilon.example/com.quorvex.Vigilon/news")));
    // In this view the click goes to the browser, whereas the decision table lets a view with a
    // local page stay on a page below its remote address.
    emit view.anchorClicked(QUrl(QStringLiteral("https://vigilon.example/com.quorvex.Vigilon/news")));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://vigilon.example/com.quorvex.Vigilon/news"))});
}

TEST(DocumentationView, AMissingDocumentSaysSo)
{
    QTemporaryDir resources;
    // The language folder exists but is empty, so it is the page that is missing and not the whole
    // documentation.
    ASSERT_TRUE(QDir().mkpath(resources.filePath(QStringLiteral("docs/en"))));
    qputenv("VIGILON_RESOURCES", resources.path().toUtf8());
    ZuWKWebView view(QStringLiteral("help_smart.html"));
    view.startLoading();
    // Can be removed right away: startLoading() has already looked for the page and put the
    // message in its place. A missing page counts as finished loading too.
    qunsetenv("VIGILON_RESOURCES");
    EXPECT_TRUE(view.didFinishInitialNavigation());
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("\"help_smart.html\" is missing"))) << qPrintable(view.toPlainText());
}

TEST(DocumentationView, TheUsersLanguagePageByPage)
{
    QTemporaryDir resources;
    // Empty files are enough, since only the chosen paths are compared. German gets an index but
    // no FAQ, which makes the second lookup fall back.
    for (const char *page : {"docs/en/index.html", "docs/en/faq.html", "docs/de/index.html"}) {
        QDir().mkpath(QFileInfo(resources.filePath(QString::fromLatin1(page))).path());
        QFile file(resources.filePath(QString::fromLatin1(page)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Set after the last ASSERT, so that an early return cannot leave the variable behind for
    // other tests.
    qputenv("VIGILON_RESOURCES", resources.path().toUtf8());
    // The country is not part of the choice: Austrian German finds the folder "de".
    const QLocale german(QLocale::German, QLocale::Austria);
    EXPECT_EQ(ZuWKWebView::documentPath(QStringLiteral("index.html"), german), resources.filePath(QStringLiteral("docs/de/index.html")));
    EXPECT_EQ(ZuWKWebView::documentPath(QStringLiteral("faq.html"), german), resources.filePath(QStringLiteral("docs/en/faq.html")))
        << "a page not yet translated is shown in English";
    // A language without a folder falls back to English as a whole, as the single untranslated
    // page did above.
    EXPECT_EQ(ZuWKWebView::documentPath(QStringLiteral("index.html"), QLocale(QLocale::French)),
              resources.filePath(QStringLiteral("docs/en/index.html")));
    // A name that climbs out of its folder gives an empty path, even though the file it leads to
    // exists.
    EXPECT_EQ(ZuWKWebView::documentPath(QStringLiteral("../en/faq.html"), german), QString());
    qunsetenv("VIGILON_RESOURCES");
}

// Every language has the same pages with the same anchors (the program links to them), and every
// link between the pages reaches a page and an anchor that exist.
TEST(DocumentationView, EveryLanguageHasEveryPageAndAnchor)
{
    const QDir docs(tq::resourceDirectory() + QStringLiteral("/docs"));
    const QStringList languages = docs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Without this check an empty or wrong directory would give no languages, and the loops below
    // would pass without testing anything.
    ASSERT_TRUE(languages.contains(QStringLiteral("en")) && languages.contains(QStringLiteral("de")));
    // Static, so the lambda below can use it without capturing it.
    static const QRegularExpression name(QStringLiteral("<a name=\"([^\"]+)\""));
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    auto anchorsOf = [](const QString &path) {
        QFile file(path);
        QStringList anchors;
        if (file.open(QIODevice::ReadOnly))
            for (auto it = name.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
                anchors.append(it.next().captured(1));
        // Sorted, so a translation may order its sections differently. An anchor that occurs twice
        // in one language and once in the other still makes a difference. A file that cannot be
        // opened gives an empty list.
        anchors.sort();
        return anchors;
    };
    const QStringList pages = QDir(docs.filePath(QStringLiteral("en"))).entryList({QStringLiteral("*.html")}, QDir::Files);
    for (const QString &language : languages) {
        const QDir folder(docs.filePath(language));
        // Catches missing and surplus files alike. Both lists are sorted by name by default, so
        // they can be compared directly.
        EXPECT_EQ(folder.entryList({QStringLiteral("*.html"), QStringLiteral("*.css")}, QDir::Files),
                  QDir(docs.filePath(QStringLiteral("en"))).entryList({QStringLiteral("*.html"), QStringLiteral("*.css")}, QDir::Files))
            << qPrintable(language);
        for (const QString &page : pages) {
            EXPECT_EQ(anchorsOf(folder.filePath(page)), anchorsOf(docs.filePath(QStringLiteral("en/") + page)))
                << qPrintable(language + u'/' + page);
            QFile file(folder.filePath(page));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
            for (auto it = href.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
                const QUrl link(it.next().captured(1));
                // Addresses with a scheme lead out of the documents and are not looked up.
                if (!link.isRelative())
                    continue;
                // A link such as "#warnings" has no path and means the page it stands on.
                const QString target = link.path().isEmpty() ? page : link.path();
                EXPECT_TRUE(QFileInfo::exists(folder.filePath(target))) << qPrintable(language + u'/' + page + QStringLiteral(" -> ") + link.toString());
                if (link.hasFragment()) {
                    // The anchor is looked up in the same language's folder, so a translated page
                    // must hold the anchors that its own links use.
                    EXPECT_TRUE(anchorsOf(folder.filePath(target)).contains(link.fragment()))
                        << qPrintable(language + u'/' + page + QStringLiteral(" -> ") + link.toString());
                }
            }
        }
    }
}

// The program as a German user sees it: its texts and its documents.
TEST(DocumentationView, AGermanRun)
{
    // Keeps the default locale of the process, which the test changes and has to put back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Installed before the window and the view are built, so they take their texts from the
    // translation. The rest of the test would be pointless without it, hence the ASSERT.
    ASSERT_EQ(tq::installTranslations(), QStringLiteral("de"));
    EXPECT_TRUE(ZuWKWebView::documentFolder().endsWith(QStringLiteral("/docs/de")));
    DocumentationWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vigilon-Hilfe"));
    ZuWKWebView view(QStringLiteral("help_smart.html"));
    view.startLoading();
    EXPECT_TRUE(view.source().toString().endsWith(QStringLiteral("/docs/de/help_smart.html")));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Laufwerk")));
    // The locale comes back first, because installing the translations again depends on it. In the
    // other order the following tests would still run in German.
    QLocale::setDefault(before);
    tq::installTranslations();
}

} // namespace
