// The problem report: an e-mail to the support address composed in the user's own mail program
// from a "mailto:" address. The panel that offers it is alert_feedback (Alert.h).
#pragma once

#include <QString>

namespace tq {

// The preferences file without "EmailPassword", compressed with raw DEFLATE and in Base64
// without line breaks; when crash reports of the program exist, two line breaks and their cut
// texts joined by single line breaks follow (at most 99,999 characters of them).
QString problemReportAttachment();

// The finished, percent-encoded "mailto:" text with the report's thirteen fields; the details
// are carried whole. Empty when gathering the fields failed.
QString problemReportText(const QString &title, const QString &details, bool fatal);

} // namespace tq
