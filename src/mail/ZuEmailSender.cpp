/*
 * Sends one plain-text mail over SMTP, through an HTTPS form relay or by a local sendmail program,
 * and turns the outcome into a result code. SMTP and sendmail share the recipient list and the
 * finished message, while the relay gets its fields as a percent-encoded form. An SMTP send or
 * account check builds a session that configures a curl handle, then runs it under a watchdog
 * thread that can cut its socket. The relay path reads the blocklists first, then checks and posts
 * one address at a time. The replaceable host resolver is the mutable state shared between calls,
 * so a mutex guards it.
 */
#include "mail/ZuEmailSender.h"

#include "mail/CurlLibrary.h"
#include "mail/EmailAddress.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Text.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The build number the relay is told; the controller's "Build:" line shows the same.
constexpr int kBuildNumber = 1;
// Counted in UTF-16 units of the body as it arrives, before prepared() removes any characters.
constexpr qsizetype kRelayBodyLimit = 1000000;

const char *const kBlocklistPath = "/vigilon/mailblocklist.txt";
const char *const kRelayPath = "/cgi-bin/email_notification_new/email_sender.cgi";

// Guards customResolver, which one thread may replace while another is checking a domain.
QMutex resolverMutex;
ZuEmailSender::HostResolver customResolver;

// Owns one curl easy handle for the length of a scope. Copying is disabled because two owners
// would clean up the same handle twice.
struct CurlHandle {
    CURL *h;
    CurlHandle() : h(curllib::api().easy_init()) {}
    ~CurlHandle() { curllib::api().easy_cleanup(h); }
    CurlHandle(const CurlHandle &) = delete;
    CurlHandle &operator=(const CurlHandle &) = delete;
};

// Owns a curl string list. An append may return a new head, so hand the list to curl only after
// the last append; the list must also stay alive until the transfer has ended, since curl keeps
// just the pointer.
struct SList {
    curl_slist *list = nullptr;
    ~SList() { curllib::api().slist_free_all(list); }
    void append(const QByteArray &s) { list = curllib::api().slist_append(list, s.constData()); }
};

// The message being uploaded and how much of it curl has already taken; position stays between 0
// and data.size().
struct Upload {
    QByteArray data;
    qsizetype position = 0;
};

// Curl calls this repeatedly and takes a return of 0 as the end of the data. A message of 100
// bytes read through a 64-byte buffer gives 64, then 36, then 0. The min keeps memcpy inside both
// the buffer and the remaining data.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *up = static_cast<Upload *>(user);
    const size_t n = std::min(size * count, size_t(up->data.size() - up->position));
    memcpy(buffer, up->data.constData() + up->position, n);
    up->position += qsizetype(n);
    return n;
}

// Appends each piece of the answer to the QByteArray given as CURLOPT_WRITEDATA. The full byte
// count must be returned, because curl takes any other number as a write error and aborts the
// transfer.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// TLS settings shared by every connection: peer and host name always verified.
void secureTransport(CURL *h)
{
    curllib::api().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curllib::api().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The local byte array may go away after this function, since libcurl copies string options
    // (CURLOPT_POSTFIELDS is the exception).
    const QByteArray ca = QFile::encodeName(emailCertificateAuthorities());
    if (!ca.isEmpty())
        curllib::api().easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    // Without this, libcurl may use signals such as SIGALRM for time limits in name look-ups,
    // which does not work in a program with several threads.
    curllib::api().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

// A bare IPv6 address needs brackets, or its colons could not be told from the one before the
// port: "::1" with port 25 has to become "[::1]:25". Names, IPv4 addresses and text already in
// brackets pass unchanged.
QString hostForURL(const QString &server)
{
    if (server.contains(u':') && !server.startsWith(u'['))
        return u'[' + server + u']';
    return server;
}

// Prefers the detailed text curl wrote to the error buffer. The buffer stays empty for some
// failures, and then the general text for the code is used.
QString curlError(CURLcode code, const char *buffer)
{
    const QString detail = QString::fromUtf8(buffer).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curllib::api().easy_strerror(code)) : detail;
}

// libcurl keeps its limits apart: the wait for the server's answer to the end of the data has a
// limit of its own that runs after the transfer's (a 10 s send took 20 s with a server that
// answered late). So a watchdog ends the whole send at its limit: it shuts the connection's
// socket down, which wakes libcurl at once with an error.
struct Deadline {
    // Written by the thread that runs the transfer and read by the watchdog, hence atomic; -1
    // means no socket has been created yet.
    std::atomic<int> socket{-1};
    std::atomic<bool> passed{false};
    // Must be set before performWithin starts the watchdog; it is a plain integer because nothing
    // writes it after that.
    qint64 limitMs = 0;
};

// Curl calls this for each new socket before connecting it. A later socket replaces the earlier
// one, so the watchdog acts on the most recent. Any return other than CURL_SOCKOPT_OK would change
// how curl goes on with the connection.
int noteSocket(void *user, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN)
        static_cast<Deadline *>(user)->socket.store(int(socket));
    return CURL_SOCKOPT_OK;
}

// Runs the transfer; it ends by the deadline (the limit from now) at the latest.
CURLcode performWithin(CURL *h, Deadline &deadline)
{
    // The mutex, the condition and done live on this stack frame and the watchdog uses them by
    // reference, so the thread has to be joined before the function returns.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (finished.wait_for(guard, std::chrono::milliseconds(deadline.limitMs), [&] { return done; }))
            return;
        // Set before the shutdown, so that when curl fails because of the cut socket, describe()
        // already sees that the deadline was the cause.
        deadline.passed.store(true);
        // The socket is shut down, not closed: the descriptor still belongs to curl, and closing
        // it here could let its number be reused while curl works with it. With no socket yet,
        // only passed is set and curl's own time limit has to end the transfer.
        const int socket = deadline.socket.load();
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
    });
    const CURLcode rc = curllib::api().easy_perform(h);
    {
        // Changing done under the mutex means the watchdog cannot miss it between testing the
        // predicate and going to sleep, which would make the join wait for the full limit.
        std::lock_guard guard(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    // A failed send leaves the connection open, and the handle's cleanup would then say QUIT and
    // wait for the answer: behind a server still busy with the data, past the limit (libcurl's
    // own timeout can end the transfer a moment before the watchdog does). Cut it instead.
    if (rc != CURLE_OK) {
        curl_socket_t open = CURL_SOCKET_BAD;
        if (curllib::api().easy_getinfo(h, CURLINFO_ACTIVESOCKET, &open) == CURLE_OK && open != CURL_SOCKET_BAD)
            ::shutdown(open, SHUT_RDWR);
    }
    return rc;
}

// The common part of a send and an account check. Returns the curl outcome; *why explains it.
struct SmtpSession {
    // Declared before curl and so destroyed after it: the handle keeps a pointer to this object
    // for noteSocket, and members are destroyed in reverse order.
    Deadline deadline;
    CurlHandle curl;
    SList recipients;
    char error[CURL_ERROR_SIZE] = {};
    QByteArray url, from, user, password;

    SmtpSession(quint16 timeout, const QString &server, quint16 port, const QString &sender, bool auth, bool tls,
                const QString &username, const QString &pass)
    {
        CURL *h = curl.h;
        url = QStringLiteral("%1://%2:%3").arg(tls ? "smtps" : "smtp", hostForURL(server)).arg(port).toUtf8();
        curllib::api().easy_setopt(h, CURLOPT_URL, url.constData());
        curllib::api().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curllib::api().easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        secureTransport(h);
        // A timeout of 0 counts as one second, because 0 would mean no limit or a built-in default
        // to curl. A timeout of 10 gives 10000 ms.
        const long limit = std::max<long>(1, timeout) * 1000L;
        curllib::api().easy_setopt(h, CURLOPT_TIMEOUT_MS, limit);
        curllib::api().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limit);
        // The wait for the server's answer to the end of the data runs outside the transfer's
        // limit in libcurl (7.88 waited its default of 120 s for a server that never answers);
        // the deadline (performWithin) bounds the whole send.
        curllib::api().easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max<long>(1, timeout));
        deadline.limitMs = limit;
        curllib::api().easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, noteSocket);
        curllib::api().easy_setopt(h, CURLOPT_SOCKOPTDATA, &deadline);
        // Without TLS from the first byte an authenticated session must upgrade: the
        // password is never sent over an unencrypted connection.
        if (!tls)
            curllib::api().easy_setopt(h, CURLOPT_USE_SSL, auth ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
        if (auth) {
            user = username.toUtf8();
            password = pass.toUtf8();
            curllib::api().easy_setopt(h, CURLOPT_USERNAME, user.constData());
            curllib::api().easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        }
        from = '<' + sender.toUtf8() + '>';
        curllib::api().easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    }
    ~SmtpSession()
    {
        // The password's bytes do not stay behind in freed memory.
        password.fill('\0');
    }

    // Goes from the most specific cause to the most general. The deadline comes first because the
    // watchdog's shutdown makes curl report some connection error that says nothing about a time
    // limit.
    QString describe(CURLcode code, bool tls) const
    {
        if (deadline.passed.load())
            return QStringLiteral("timeout: the send did not end within its limit of %1 s (%2)")
                .arg(deadline.limitMs / 1000)
                .arg(curlError(code, error));
        if (code == CURLE_USE_SSL_FAILED && !tls)
            return QStringLiteral("the server offers no STARTTLS; the password is not sent over an unencrypted "
                                  "connection (%1)").arg(curlError(code, error));
        // libcurl names a refusal at the end of the data only a "weird server reply"; the
        // server's own code says what happened.
        QString text = curlError(code, error);
        // Stays 0 when the server never answered. The code is added only from 400 up and only when
        // the text lacks it, so a refusal with 552 is not reported twice.
        long answer = 0;
        curllib::api().easy_getinfo(curl.h, CURLINFO_RESPONSE_CODE, &answer);
        if (answer >= 400 && !text.contains(QString::number(answer)))
            text += QStringLiteral(" (server answered %1)").arg(answer);
        return text;
    }
};

bool systemResolve(const QString &name)
{
    // Shared between this call and the detached thread. After a time-out the function returns
    // while getaddrinfo may still be running, and the thread must still have a valid promise to
    // fulfil.
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = promise->get_future();
    // toAce turns an international domain name into its ASCII form, which is what getaddrinfo is
    // given here. The host is held by value in the thread, so it does not depend on the caller's
    // string.
    std::thread([promise, host = QUrl::toAce(name)] {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *result = nullptr;
        const int rc = getaddrinfo(host.constData(), nullptr, &hints, &result);
        if (result)
            freeaddrinfo(result);
        promise->set_value(rc == 0);
    }).detach();
    // A resolver that hangs does not hold the send up; its thread ends on its own.
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return false;
    return answer.get();
}

// Copies the resolver under the lock and calls it after the lock is released. A slow look-up thus
// does not block setHostResolver, and a resolver may itself call that method without a deadlock.
bool resolves(const QString &name)
{
    ZuEmailSender::HostResolver resolver;
    {
        QMutexLocker lock(&resolverMutex);
        resolver = customResolver;
    }
    return resolver ? resolver(name) : systemResolve(name);
}

bool domainResolves(const QString &domain)
{
    if (resolves(domain))
        return true;
    const QStringList prefixes = {QStringLiteral("www."), QStringLiteral("mail."), QStringLiteral("smtp.")};
    for (const QString &p : prefixes)
        if (resolves(p + domain))
            return true;
    if (domain.count(u'.') >= 2) {
        const QString parent = domain.mid(domain.indexOf(u'.') + 1);
        for (const QString &p : prefixes)
            if (resolves(p + parent))
                return true;
    }
    return false;
}

// SHA-1 of the running executable, read once.
QString executableChecksum()
{
    // The static is initialised once even when several threads arrive together. If the executable
    // cannot be opened, the empty string is kept for the rest of the process.
    static const QString sum = [] {
        QFile exe(QStringLiteral("/proc/self/exe"));
        if (!exe.open(QIODevice::ReadOnly))
            return QString();
        return SHA1(exe.readAll());
    }();
    return sum;
}

// ok says only that the transfer completed; an HTTP error such as 404 still has ok set, so callers
// must test status as well. error is filled only when ok is false.
struct HttpAnswer {
    bool ok = false;
    long status = 0;
    QByteArray body;
    QString error;
};

// A null postBody makes a GET, otherwise the bytes are posted as a form. The transfer is limited
// to HTTPS, so a base URL with another scheme fails.
HttpAnswer httpRequest(const QString &url, const QByteArray *postBody, float timeout)
{
    HttpAnswer a;
    CurlHandle curl;
    CURL *h = curl.h;
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray u = url.toUtf8();
    curllib::api().easy_setopt(h, CURLOPT_URL, u.constData());
    curllib::api().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curllib::api().easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    secureTransport(h);
    // Converts seconds to milliseconds, so 0.5 becomes 500. The minimum of 1 matters because curl
    // reads 0 as no limit at all.
    const long limit = std::max<long>(1, long(timeout * 1000));
    curllib::api().easy_setopt(h, CURLOPT_TIMEOUT_MS, limit);
    curllib::api().easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curllib::api().easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
    SList headers;
    if (postBody) {
        headers.append("Content-Type: application/x-www-form-urlencoded");
        curllib::api().easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
        // Curl does not copy these bytes, so the caller's array must live until easy_perform
        // returns. The size is given explicitly below, so curl need not look for a terminating
        // zero.
        curllib::api().easy_setopt(h, CURLOPT_POSTFIELDS, postBody->constData());
        curllib::api().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    }
    const CURLcode rc = curllib::api().easy_perform(h);
    curllib::api().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
    a.ok = rc == CURLE_OK;
    if (!a.ok)
        a.error = curlError(rc, error);
    return a;
}

// Cuts first and removes afterwards, so the result can be shorter than the limit: "a&b;cdef" with
// limit 5 becomes "a&b;c" and then "abc". A limit of 0 means no cut.
QString prepared(QString text, qsizetype limit)
{
    if (limit > 0 && text.size() > limit)
        text.truncate(limit);
    text.remove(u'&');
    text.remove(u';');
    return text;
}

// RFC 2047 encoded words of at most 39 bytes of UTF-8 each, never splitting a character: 64
// characters a word, so that even the first line, after "Subject: ", stays within the 76 that
// RFC 2047 allows a line with encoded words.
QByteArray encodedHeaderText(const QString &text)
{
    // Line breaks become spaces because a raw one would end the header and let the rest of the
    // subject start another. CRLF is replaced first so that it gives one space, not two.
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    // Texts of 900 characters or more are encoded even when plain ASCII, since only the encoded
    // form is folded into lines and RFC 5322 allows at most 998 characters in one.
    bool plain = flat.size() < 900;
    for (QChar c : flat)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    // Plain text that contains "=?" is encoded too, because a mail reader could take it for an
    // encoded word and decode it.
    if (plain && !flat.contains(QStringLiteral("=?")))
        return flat.toLatin1();
    QByteArray out;
    QByteArray chunk;
    const QByteArray utf8 = flat.toUtf8();
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Continues the header on a new line that begins with a space. Readers drop white space
        // between neighbouring encoded words, so the text joins up without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    // The lead byte gives the character's length, and the whole character moves in one step. With
    // three-byte characters, 13 fill a word exactly (39 bytes, 52 in base64, 64 with the 12
    // framing characters) and the 14th starts the next word.
    for (qsizetype i = 0; i < utf8.size();) {
        qsizetype len = 1;
        const auto b = uchar(utf8[i]);
        if (b >= 0xf0) len = 4;
        else if (b >= 0xe0) len = 3;
        else if (b >= 0xc0) len = 2;
        if (chunk.size() + len > 39)
            flush();
        chunk += utf8.mid(i, len);
        i += len;
    }
    flush();
    return out;
}

} // namespace

QString mailRelayBaseURL()
{
    const QString s = defaultString(QStringLiteral("mail_relay_url"));
    return s.isEmpty() ? QStringLiteral("https://www.quorvex.com") : s;
}

QString mailRelayTestAddress()
{
    const QString s = defaultString(QStringLiteral("mail_relay_test_address"));
    return s.isEmpty() ? QStringLiteral("deliverytest@quorvex.com") : s;
}

// Yields at least four words, which relayFormBody relies on when it reads indexes 0 to 3. Missing
// words are filled in by position: a setting with two words keeps them and takes the third and
// fourth from the built-in list.
QStringList mailRelayTokenWords()
{
    QStringList words;
    for (const QVariant &v : defaultArray(QStringLiteral("mail_relay_token_words")))
        words << v.toString();
    const QStringList builtIn = {QStringLiteral("vigilon"), QStringLiteral("relay"), QStringLiteral("form"),
                                 QStringLiteral("notify")};
    for (qsizetype i = words.size(); i < builtIn.size(); ++i)
        words << builtIn[i];
    return words;
}

QString emailCertificateAuthorities()
{
    return defaultString(QStringLiteral("email_ca_certificates"));
}

void ZuEmailSender::setHostResolver(HostResolver resolver)
{
    QMutexLocker lock(&resolverMutex);
    customResolver = std::move(resolver);
}

// Lines are compared exactly as written, so two spellings that differ only in case both stay.
// Sorting makes the result independent of the input order.
QStringList ZuEmailSender::validRecipients(const QString &to)
{
    QSet<QString> seen;
    QStringList out;
    for (const QString &line : to.split(u'\n')) {
        if (isValidEmail(line) && !seen.contains(line)) {
            seen.insert(line);
            out << line;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An empty from leaves out the From header, as the sendmail path does, and gives the Message-ID a
// fallback host. Only the subject is encoded among the headers; addresses go in as they are.
QByteArray ZuEmailSender::buildMessage(const QString &from, const QStringList &to, const QString &subject,
                                       const QString &body, const QDateTime &date)
{
    QByteArray m;
    if (!from.isEmpty())
        m += "From: " + from.toUtf8() + "\r\n";
    m += "To: " + to.join(QStringLiteral(",\r\n ")).toUtf8() + "\r\n";
    m += "Subject: " + encodedHeaderText(subject) + "\r\n";
    // The C locale keeps day and month names in English, as the mail format requires, and
    // converting to UTC is what makes the fixed "+0000" true.
    m += "Date: " + QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
         " +0000\r\n";
    const qsizetype at = from.indexOf(u'@');
    const QString host = at >= 0 && at + 1 < from.size() ? from.mid(at + 1) : QStringLiteral("vigilon.localhost");
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + host.toUtf8() +
         ">\r\n";
    m += "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n";
    // All line ends become LF before they become CRLF. Replacing LF directly would turn an
    // existing CRLF into CR CR LF.
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QByteArray encoded = text.replace(u'\n', QStringLiteral("\r\n")).toUtf8().toBase64();
    // Each line of 76 characters gains 2, which is one extra byte per 38, and the last 2 cover a
    // partial line: 100 characters make two lines and need 100 + 2 + 2 bytes.
    m.reserve(m.size() + encoded.size() + encoded.size() / 38 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        m += encoded.mid(i, 76) + "\r\n";
    return m;
}

// A missing recipient is reported before a missing sender, and both are tested before any
// connection is opened. The same checked recipients go into the To header and the SMTP envelope.
int ZuEmailSender::sendMailWithSMTP(const QString &body, const QString &subject, quint16 timeout,
                                    const QString &server, quint16 port, const QString &from, const QString &to,
                                    bool auth, bool tls, const QString &username, const QString &password)
{
    if (to.isEmpty())
        return kEmailNoRecipient;
    if (from.isEmpty() || !isValidEmail(from))
        return kEmailNoSender;
    const QStringList recipients = validRecipients(to);
    if (recipients.isEmpty())
        return kEmailNoRecipient;

    SmtpSession s(timeout, server, port, from, auth, tls, username, password);
    Upload upload{buildMessage(from, recipients, subject, body, QDateTime::currentDateTimeUtc())};
    for (const QString &r : recipients)
        s.recipients.append('<' + r.toUtf8() + '>');
    curllib::api().easy_setopt(s.curl.h, CURLOPT_MAIL_RCPT, s.recipients.list);
    curllib::api().easy_setopt(s.curl.h, CURLOPT_UPLOAD, 1L);
    curllib::api().easy_setopt(s.curl.h, CURLOPT_READFUNCTION, readUpload);
    curllib::api().easy_setopt(s.curl.h, CURLOPT_READDATA, &upload);
    curllib::api().easy_setopt(s.curl.h, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    const CURLcode rc = performWithin(s.curl.h, s.deadline);
    // Once the watchdog has fired the send counts as failed, even if curl still managed to finish
    // with CURLE_OK at that moment.
    if (rc != CURLE_OK || s.deadline.passed.load()) {
        tq_log_level(kLogError, "e-mail delivery failed error %@", s.describe(rc, tls));
        return kEmailSMTPFailed;
    }
    return kEmailSent;
}

SmtpAccountCheck ZuEmailSender::checkSMTPAccount(quint16 timeout, const QString &server, quint16 port,
                                                 const QString &from, bool auth, bool tls, const QString &username,
                                                 const QString &password)
{
    SmtpSession s(timeout, server, port, from, auth, tls, username, password);
    // Only the connection phase: greeting, EHLO, the upgrade and the login. Nothing is sent.
    curllib::api().easy_setopt(s.curl.h, CURLOPT_CONNECT_ONLY, 1L);
    const CURLcode rc = performWithin(s.curl.h, s.deadline);
    if (rc == CURLE_OK)
        return SmtpAccountCheck::Passed;
    tq_log_level(kLogError, "e-mail delivery failed error %@", s.describe(rc, tls));
    // Only a refused login counts as an authentication failure. A missing STARTTLS, a certificate
    // error or a time-out are all OtherError, so the user is not told to correct a password that
    // was never tested.
    return rc == CURLE_LOGIN_DENIED ? SmtpAccountCheck::AuthenticationFailed : SmtpAccountCheck::OtherError;
}

QByteArray ZuEmailSender::relayFormBody(const QString &destination, const QString &body, const QString &subject)
{
    const QString local = destination.section(u'@', 0, 0);
    const QString domain = destination.section(u'@', 1);
    const QStringList words = mailRelayTokenWords();
    const auto count = [](const QString &s, QChar c) { return qulonglong(s.count(c)); };
    // The check numbers and the token let the relay recognise this application's requests.
    const qulonglong e = qulonglong(destination.size()) + 17;
    const qulonglong t = qulonglong(local.size()) * 3 + 5;
    const qulonglong u = qulonglong(domain.size()) + 11;
    const qulonglong v = qulonglong(body.size()) + 1031;
    // The sum of the first and last character codes; front() and back() must not be called on an
    // empty string, so that case gives 0.
    const qulonglong w = destination.isEmpty() ? 0 : qulonglong(destination.front().unicode() + destination.back().unicode());
    const qulonglong x = count(destination, u'a') + 7;
    const qulonglong y = count(body, u'e');
    const qulonglong z = count(subject, u'o') + 3;
    const QString token = SHA1(words[0] + QString::number(e) + words[1] + QString::number(v) + QString::number(w) +
                               words[2] + SHA1(destination.left(4) + words[3]));
    const auto enc = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    return makeString("d=%@&b=%@&s=%@&r=%@&e=%lu&t=%lu&u=%lu&v=%lu&w=%lu&x=%lu&y=%lu&z=%lu&i=%d&c=%@", enc(destination),
                      enc(body), enc(subject), token, e, t, u, v, w, x, y, z, kBuildNumber, executableChecksum())
        .toUtf8();
}

// The blocklists are fetched once for the whole call. For each address the order is blocklists,
// then domain look-up, then post, and a blocked or unresolvable address ends the call there.
int ZuEmailSender::sendMailWithCGI(const QString &body, const QString &subject, const QString &to, float timeout,
                                   bool checkBlocklists, bool testOnly)
{
    const QString preparedBody = prepared(body, kRelayBodyLimit);
    const QString preparedSubject = prepared(subject, 0);
    const QString base = mailRelayBaseURL();

    QStringList blockedAddresses, blockedDomains;
    if (checkBlocklists) {
        const HttpAnswer list = httpRequest(base + QString::fromLatin1(kBlocklistPath), nullptr, timeout);
        if (list.ok && list.status == 200) {
            // An entry with "@" blocks that address, one without blocks a whole domain. Trimming
            // also removes the CR of a list with CRLF line ends.
            for (const QString &line : QString::fromUtf8(list.body).split(u'\n')) {
                const QString entry = line.trimmed();
                if (entry.isEmpty())
                    continue;
                (entry.contains(u'@') ? blockedAddresses : blockedDomains) << entry;
            }
        } else {
            tq_log_level(kLogWarning, "Warning: mail relay blocklist not available (%@)",
                         list.ok ? makeString("status %li", list.status) : list.error);
        }
    }
    if (to.isEmpty())
        return kEmailNoRecipient;

    // Remains the result when no line holds a valid address.
    int outcome = kEmailNoRecipient;
    for (const QString &address : to.split(u'\n')) {
        if (!isValidEmail(address))
            continue;
        for (const QString &b : blockedAddresses)
            if (b.toLower() == address.toLower())
                return kEmailAddressBlocked;
        const QString domain = address.mid(address.indexOf(u'@') + 1);
        for (const QString &b : blockedDomains)
            if (b.compare(domain, Qt::CaseInsensitive) == 0)
                return kEmailDomainBlocked;
        if (!domainResolves(domain)) {
            tq_log_level(kLogError, "Error: e-mail domain %@ cannot be resolved", domain);
            return kEmailDomainUnresolvable;
        }
        // Test mode changes only where the mail goes; the blocklist and domain checks above have
        // already run on the address the user entered.
        QString destination = testOnly ? mailRelayTestAddress() : address;
        destination.replace(u'+', u'<').replace(u'&', u'>');
        const QByteArray form = relayFormBody(destination, preparedBody, preparedSubject);
        const HttpAnswer a = httpRequest(base + QString::fromLatin1(kRelayPath), &form, timeout);
        // Delivery counts as confirmed only when the transfer completed, the status is 200 and the
        // answer contains "SUCC"; a 200 page with other text is a failure.
        if (a.ok && a.status == 200 && QString::fromUtf8(a.body).contains(QStringLiteral("SUCC"))) {
            outcome = kEmailSent;
        } else {
            tq_log_level(kLogError, "Error: mail relay did not confirm the delivery (%@)",
                         a.ok ? makeString("status %li", a.status) : a.error);
            outcome = kEmailRelayFailed;
        }
    }
    return outcome;
}

// Hands the message to the program and judges by its exit: only a normal end with code 0 is a
// success. That shows the program took the message, not that it reached a mailbox.
int ZuEmailSender::sendMailWithMailApplication(const QString &body, const QString &subject, const QString &to,
                                               quint16 timeout)
{
    if (to.isEmpty())
        return kEmailNoRecipient;
    const QStringList recipients = validRecipients(to);
    if (recipients.isEmpty())
        return kEmailNoRecipient;
    QString program = defaultString(QStringLiteral("sendmail_path"));
    if (program.isEmpty())
        program = QStringLiteral("/usr/sbin/sendmail");
    const QByteArray message = buildMessage(QString(), recipients, subject, body, QDateTime::currentDateTimeUtc());

    // QProcess rather than tq::Process: the message goes in on standard input.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // With -t the program takes the recipients from the message's To header, so none are on the
    // command line; -i keeps a line with a single dot from ending the message early.
    p.start(program, {QStringLiteral("-t"), QStringLiteral("-i")});
    // Applied to the start and to the finish separately, and at least one second even for a
    // timeout of 0.
    const int limit = std::max(1, int(timeout)) * 1000;
    if (!p.waitForStarted(limit)) {
        tq_log_level(kLogError, "sendMailWithScriptingBridge, exception %@", makeString("%@: %@", program, p.errorString()));
        return kEmailMailAppFailed;
    }
    QByteArray toWrite = message;
    toWrite.replace("\r\n", "\n"); // the local transfer program expects the system's line ends
    p.write(toWrite);
    // The program reads until end of file, so without this it would wait for more input until the
    // limit. QProcess closes the channel once the buffered bytes are written.
    p.closeWriteChannel();
    if (!p.waitForFinished(limit)) {
        p.kill();
        p.waitForFinished(2000);
        tq_log_level(kLogError, "sendMailWithScriptingBridge, exception %@", makeString("%@ did not finish in %i s", program, int(timeout)));
        return kEmailMailAppFailed;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // After a crash QProcess's exit code is the signal's number, not an exit status.
        const QString how = p.exitStatus() == QProcess::NormalExit ? makeString("exit status %i", p.exitCode())
                                                                   : makeString("ended by signal %i", p.exitCode());
        // Merged channels mean readAll also returns what the program wrote to standard error; the
        // cut at 500 characters keeps a long output from flooding the log.
        tq_log_level(kLogError, "sendMailWithScriptingBridge, exception %@",
                     makeString("%@ %@: %@", program, how, QString::fromUtf8(p.readAll()).trimmed().left(500)));
        return kEmailMailAppFailed;
    }
    return kEmailSent;
}
