// The application's own documents (resources/docs/<language>/) in a QTextBrowser: no web engine
// for a program that never stops. Every link is decided here: our pages and their anchors open
// in the window, anything else (web pages, mail) in the user's own programs.
#pragma once

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class DocumentationWindow : public QWidget {
    Q_OBJECT
public:
    explicit DocumentationWindow(QWidget *parent = nullptr);

    // A page of the documents ("faq.html#smart_error"); false when there is no such page.
    bool showPage(const QString &page);
    QTextBrowser *browser() { return browser_; }
    // The keyboard's zoom: every font of the pages times `factor`, between half and three times
    // the documents' own size.
    void zoomBy(double factor);
    double zoom() const { return zoom_; }

    // The folder of the documents in the user's language, English where there is none.
    static QString documentFolder();
    // Where a link goes: true when it stays in the window (one of our pages, or an anchor).
    static bool isOwnDocument(const QUrl &link, const QString &folder);

private:
    void linkActivated(const QUrl &link);

    QTextBrowser *browser_;
    double zoom_ = 1;
    QUrl zoomedPage_;
};
