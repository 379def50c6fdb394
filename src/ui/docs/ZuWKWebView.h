// The documentation view of the main window (its about and help panes, the help page at the end of
// each check's tab): one of the application's documents in a QTextBrowser, no web engine.
//
//     auto *help = new ZuWKWebView(QStringLiteral("help_smart.html"));
//     help->setZoomFactor(0.9);                  // applied once, to the first page loaded
//     help->setScrollToAnchor(QStringLiteral("settings"));
//     help->setDisableScrolling(true);           // the pane around it scrolls instead
//
// Nothing is loaded before the view is first shown (startLoading() does it at once). The page is
// read from the documents of the user's language (resources/docs/<language>/), page by page English
// where a translation is missing; a page missing from the installation shows a message saying so.
//
// Every navigation passes one decision, allowsNavigation(): the view's own page (and its anchors),
// the other documents of the same folder, the remote address and about:blank stay in the view;
// anything else is cancelled and handed to the user's programs (web pages to the browser, mail to
// the mail program; a file or an unknown scheme is not opened at all). QTextBrowser renders local
// files only: a remote page, even an allowed one, opens in the browser, and a view with only a
// remote address shows a link to it instead of loading it.
#pragma once

#include <QLocale>
#include <QTextBrowser>
#include <QUrl>

class ZuWKWebView : public QTextBrowser {
    Q_OBJECT
    Q_PROPERTY(QString localHTMLName READ localHTMLName WRITE setLocalHTMLName)
    Q_PROPERTY(QString remoteHTMLURL READ remoteHTMLURL WRITE setRemoteHTMLURL)
    Q_PROPERTY(double zoomFactor READ zoomFactor WRITE setZoomFactor)
    Q_PROPERTY(QString scrollToAnchor READ scrollToAnchorName WRITE setScrollToAnchor)
    Q_PROPERTY(bool disableScrolling READ disableScrolling WRITE setDisableScrolling)
    Q_PROPERTY(bool openOnlyClicksInBrowser READ openOnlyClicksInBrowser WRITE setOpenOnlyClicksInBrowser)
    Q_PROPERTY(bool didFinishInitialNavigation READ didFinishInitialNavigation NOTIFY initialNavigationFinished)
public:
    explicit ZuWKWebView(QWidget *parent = nullptr);
    explicit ZuWKWebView(const QString &localHTMLName, QWidget *parent = nullptr);

    // A page of the documents ("index.html", "faq.html"); empty: no local page.
    QString localHTMLName() const { return localHTMLName_; }
    void setLocalHTMLName(const QString &name) { localHTMLName_ = name; }
    // A web address shown after the local page; "$(CFBundleIdentifier)" becomes the application's
    // identifier. Empty: none.
    QString remoteHTMLURL() const { return remoteHTMLURL_; }
    void setRemoteHTMLURL(const QString &address) { remoteHTMLURL_ = address; }
    // The zoom still to apply: every font of the first page loaded is scaled by it, then it is
    // cleared, so that a reload or the next page shows the documents at their own size. 1: none.
    double zoomFactor() const { return zoomFactor_; }
    void setZoomFactor(double factor) { zoomFactor_ = factor; }
    // An anchor of the local page (<a name="…">) to scroll to once it has loaded (not with a
    // remote address).
    QString scrollToAnchorName() const { return anchor_; }
    void setScrollToAnchor(const QString &anchor) { anchor_ = anchor; }
    // The view does not scroll: no scroll bars, wheel events go to the widget around it, and it
    // is as tall as its page at its width.
    bool disableScrolling() const { return disableScrolling_; }
    void setDisableScrolling(bool disable);
    // Only links a person clicks leave the view; a navigation made by the program stays.
    bool openOnlyClicksInBrowser() const { return openOnlyClicksInBrowser_; }
    void setOpenOnlyClicksInBrowser(bool only) { openOnlyClicksInBrowser_ = only; }
    // Set when the first load has finished (at once without a local page).
    bool didFinishInitialNavigation() const { return didFinishInitialNavigation_; }

    // The loads of the first showing; does nothing the second time.
    void startLoading();

    // The address of the local page (a file: address in the documents folder), empty without one.
    QUrl localPageURL() const { return localURL_; }
    // The remote address with the application's identifier in place.
    static QString expandedRemoteAddress(const QString &address);

    struct Navigation {
        QUrl target;           // absolute, or relative to the documents folder
        QUrl localPage;        // the view's own page
        QString remoteAddress; // after expansion
        QString documentFolder;
        bool openOnlyClicksInBrowser = false;
        bool userClick = false;
    };
    // True: the navigation stays in the view; false: it is cancelled and the address is offered
    // to the user's programs.
    static bool allowsNavigation(const Navigation &navigation);

    // The documents folder for a language (resources/docs/de), English where there is none.
    static QString documentFolder(const QLocale &locale = QLocale());
    // The file of a page in that folder, or of the English page where the language lacks it;
    // empty when neither exists.
    static QString documentPath(const QString &page, const QLocale &locale = QLocale());

    // Every font of a loaded page, whether its style sheet sized it or not, times `factor`.
    static void scaleFonts(QTextDocument *document, double factor);

    QSize sizeHint() const override;

signals:
    void initialNavigationFinished();

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void linkClicked(const QUrl &link);
    void loadLocalPage();
    void showRemoteLink();
    void finishLoad();
    void chooseBorder();
    void fitHeightToPage();

    QString localHTMLName_;
    QString remoteHTMLURL_;
    double zoomFactor_ = 1;
    QString anchor_;
    bool disableScrolling_ = false;
    bool openOnlyClicksInBrowser_ = false;
    bool didFinishInitialNavigation_ = false;
    bool started_ = false;
    bool clicking_ = false;
    QUrl localURL_;
    QString folder_;
};
