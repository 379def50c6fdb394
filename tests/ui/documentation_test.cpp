/*
 * Checks the help window: which links it follows itself, how zoom carries over between pages, and
 * what it shows when a page is missing. Links are activated by emitting the browser's signal, and
 * a replaced opener collects the addresses that would leave the program. The opener and the
 * resource directory are process-wide, so the tests that change them put them back.
 */
#include "support/SupportMail.h"
#include "ui/docs/DocumentationWindow.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

TEST(Documentation, OwnPagesOpenInTheWindowAndOtherLinksOutside)
{
    QList<QUrl> opened;
    tq::setURLOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    DocumentationWindow window;
    ASSERT_TRUE(window.showPage(QStringLiteral("index.html")));
    EXPECT_FALSE(window.browser()->toPlainText().isEmpty());
    // The pages share one stylesheet: the heading takes its colour from it.
    QTextCursor heading(window.browser()->document()->findBlockByNumber(1));
    // A cursor's character format is that of the character before it, so it has to step over the
    // first letter to see the heading's own format.
    heading.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(0x1f, 0x4e, 0x79));
    EXPECT_TRUE(window.showPage(QStringLiteral("faq.html#smart_error")));
    EXPECT_TRUE(window.browser()->source().toString().startsWith(QStringLiteral("faq.html")));

    struct Row {
        const char *link;
        bool own;
    };
    const QString folder = DocumentationWindow::documentFolder();
    // A link is the window's own if it stays inside the folder and, when it names a page, that
    // page exists. A bare anchor counts as own.
    for (const Row &row : {Row{"help_smart.html", true}, Row{"#attributes", true}, Row{"credits.html#qt", true},
                           Row{"no_such_page.html", false}, Row{"../../../etc/passwd", false}, Row{"file:///etc/passwd", false},
                           Row{"https://www.smartmontools.org/", false}})
        EXPECT_EQ(DocumentationWindow::isOwnDocument(QUrl(QString::fromLatin1(row.link)), folder), row.own) << row.link;

    emit window.browser()->anchorClicked(QUrl(QStringLiteral("https://www.smartmontools.org/")));
    emit window.browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit window.browser()->anchorClicked(QUrl(QStringLiteral("help_raid.html")));
    // Only the web address went out. The file address was neither opened nor shown, and the
    // relative link loaded in the window.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.smartmontools.org/"))});
    EXPECT_TRUE(window.browser()->source().toString().startsWith(QStringLiteral("help_raid.html")));
    // The opener refers to the local list and must not outlive it.
    tq::setURLOpener({});
}

TEST(Documentation, KeyboardZoomScalesThePagesFonts)
{
    DocumentationWindow window;
    ASSERT_TRUE(window.showPage(QStringLiteral("index.html")));
    auto headingSize = [&window] {
        QTextCursor heading(window.browser()->document()->findBlockByNumber(1));
        heading.movePosition(QTextCursor::NextCharacter);
        return heading.charFormat().fontPointSize();
    };
    const double size = headingSize();
    window.zoomBy(1.5);
    EXPECT_DOUBLE_EQ(headingSize(), size * 1.5);
    ASSERT_TRUE(window.showPage(QStringLiteral("faq.html")));
    // Leaving the page and coming back loads it afresh. The size must be 1.5 times the original,
    // not 1.0 (zoom lost) or 2.25 (applied twice).
    ASSERT_TRUE(window.showPage(QStringLiteral("index.html#files")));
    EXPECT_DOUBLE_EQ(headingSize(), size * 1.5) << "every page loaded keeps the zoom, once";
    window.zoomBy(1 / 1.5);
    EXPECT_DOUBLE_EQ(headingSize(), size);
}

TEST(Documentation, AMissingPageSaysSo)
{
    QTemporaryDir resources;
    // Points the program at an empty directory. The variable is removed before the text is
    // checked, so later tests find the real pages.
    qputenv("VIGILON_RESOURCES", resources.path().toUtf8());
    DocumentationWindow window;
    EXPECT_FALSE(window.showPage(QStringLiteral("index.html")));
    qunsetenv("VIGILON_RESOURCES");
    EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("\"index.html\" is missing"))) << qPrintable(window.browser()->toPlainText());
}

} // namespace
