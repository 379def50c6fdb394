// Addresses opened with the desktop's handler: the support-request mail, the beta-test mail,
// the product's pages. The addresses are settings ("support_email", "feedback_email",
// "vendor_product_page", "store_page", "download_page", "download_page_alternate"); an empty
// one opens nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace tq {

// How an address reaches the desktop. The interface layer installs QDesktopServices (xdg-open
// or the portal); tests capture the address. Without one nothing is opened (logged).
using URLOpener = std::function<bool(const QUrl &)>;
void setURLOpener(URLOpener opener);
// False, logged at level Error, when the system could not open it.
bool openWithSystem(const QUrl &url);

// "mailto:address?subject=…&body=…". Subject and body are percent-encoded as query values, so
// that an "&", "=" or "#" in them cannot end the body early.
QString mailtoText(const QString &address, const QString &subject, const QString &body);
QUrl mailtoURL(const QString &address, const QString &subject, const QString &body);

// The preferences file's bytes without the e-mail password ("EmailPassword"); the file as it
// is when it has no such entry, empty when it cannot be read or decoded.
QByteArray preferencesWithoutPassword();

// "feedback_email", or "support_email" when that is empty.
QString supportAddress();

// The support request: subject "%@ v%@ (%i) Support Request", the request text (or
// "<Insert Support Request Here>"), the facts of this machine, the preferences in Base64 when
// withPreferences (the Alt key held when asked), and the crash reports not sent before.
QUrl supportRequestMailURL(const QString &request, bool withPreferences);
void sendSupportRequestMail(const QString &request = {}, bool withPreferences = false);

// The link kinds: 1 the support request, 2 the mail asking to test beta versions, 3 the
// product's page, 4 to 6 its store and download pages. False when nothing was opened.
bool openURL(int kind);

} // namespace tq
