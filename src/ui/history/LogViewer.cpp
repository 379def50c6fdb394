/*
 * Carries the log file from disk to the screen in stages. A background task opens the file and
 * reads it in pieces, whole lines of each piece are shortened and appended, and the joined text
 * goes to the main thread, where the widget is filled. The gathered text is trimmed while reading
 * as well as at the end, so it does not grow with the file.
 */
#include "ui/history/LogViewer.h"

#include "support/Alert.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/SupportMail.h"

#include <QFile>
#include <QFontDatabase>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>

// Each line, even a last one without a break, leaves with a single '\n'. Lines without the marker,
// or with four words or fewer, keep their text. For example "D T Z P[42:7] <3> up" becomes "D T Z
// <3> up".
QString shortenedLogText(const QString &text)
{
    static const QString marker = QStringLiteral("] <");
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Every line-break character ends a line.
    auto isBreak = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == 0x0b || u == 0x0c || u == 0x85 || u == 0x2028 || u == 0x2029;
    };
    while (start <= n) {
        qsizetype end = start;
        while (end < n && !isBreak(text[end]))
            ++end;
        // A text ending in a break arrives here with start at n and adds no empty line: "a\n"
        // gives one line, not two.
        if (end == n && start == n)
            break;
        const QStringView line = QStringView(text).sliced(start, end - start);
        const qsizetype first = line.indexOf(marker);
        bool shortened = false;
        if (first >= 0) {
            QList<QStringView> words;
            for (QStringView w : line.tokenize(u' ', Qt::SkipEmptyParts))
                for (QStringView x : w.tokenize(u'\t', Qt::SkipEmptyParts))
                    words.append(x);
            if (words.size() > 4) {
                // The marker's "<" is skipped here and written again below. A second marker in the
                // line ends the kept text.
                const qsizetype from = first + marker.size();
                const qsizetype next = line.indexOf(marker, from);
                const QStringView rest = next < 0 ? line.sliced(from) : line.sliced(from, next - from);
                out += words[0];
                out += u' ';
                out += words[1];
                out += u' ';
                out += words[2];
                out += QStringLiteral(" <");
                out += rest;
                out += u'\n';
                shortened = true;
            }
        }
        if (!shortened)
        {
            out += line;
            out += u'\n';
        }
        start = end + 1;
    }
    return out;
}

QString shortenedLogTail(QIODevice &device, qsizetype keep, qint64 chunkBytes)
{
    QString out;
    QByteArray pending;
    bool cut = false;
    // Keeps the last `keep` characters, from the start of a line.
    auto trim = [&out, &cut, keep] {
        // The search starts one character before the kept part, so that a break just there costs
        // nothing. With 10 characters and keep 4 it starts at index 5: a break at 5 leaves 4
        // characters, one at 7 leaves 2. out must be longer than keep, since a negative start
        // would count from the end.
        const qsizetype from = out.indexOf(u'\n', out.size() - keep - 1);
        out.remove(0, from < 0 ? out.size() - keep : from + 1);
        cut = true;
    };
    for (;;) {
        const QByteArray chunk = device.read(chunkBytes);
        // An empty read means the end or a read error; both flush what is pending and finish the
        // loop.
        const bool atEnd = chunk.isEmpty();
        pending += chunk;
        // Whole lines only (a line break byte never sits inside a UTF-8 sequence); a line longer
        // than a piece waits for its end.
        const qsizetype whole = atEnd ? pending.size() : pending.lastIndexOf('\n') + 1;
        // Removing from the front moves the rest, so trimming waits until out passes twice keep
        // instead of running for each piece.
        if (whole > 0) {
            out += shortenedLogText(QString::fromUtf8(pending.first(whole)));
            pending.remove(0, whole);
            if (out.size() > 2 * keep)
                trim();
        }
        if (atEnd)
            break;
    }
    if (out.size() > keep)
        trim();
    // Added after the last trim, so the notice is neither cut away nor counted in keep.
    if (cut)
        out.prepend(tq::localized(QStringLiteral("… (the earlier lines are in the log file)")) + u'\n');
    return out;
}

LogViewer::LogViewer(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setAccessibleName(tq::localized(QStringLiteral("Vigilon's log")));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QString LogViewer::logFilePath() { return tq::supportDirectory() + QStringLiteral("/Vigilon.log"); }

void LogViewer::reload(std::function<void()> done)
{
    // The viewer may be deleted while the file is being read; this guard is tested on the main
    // thread before the widget is used.
    QPointer<LogViewer> self(this);
    const QString path = logFilePath();
    dispatch_async_back([self, path, done] {
        QFile file(path);
        bool ok = file.open(QIODevice::ReadOnly);
        QString display, problem;
        if (ok) {
            // A text view holds a few megabytes well; the rest stays in the file ("Open Log").
            const qsizetype keep = 4 * 1024 * 1024;
            // The total in the notice below is rounded up: one byte over 4 MiB reads as 5 MiB, so
            // the two numbers differ.
            display = shortenedLogTail(file, keep);
            // Said in the view itself: a reader must not take the tail for the whole log.
            if (file.size() > keep)
                display = makeLocalizedString("[Only the end of the log is shown here (the last %lld MiB of %lld MiB): "
                                              "\u201COpen Log\u201D shows the whole file.]",
                                              static_cast<long long>(keep >> 20), static_cast<long long>((file.size() + (1 << 20) - 1) >> 20))
                          + u'\n' + display;
        } else
            problem = file.errorString();
        dispatch_async_main([self, ok, display, problem, done] {
            if (!self)
                return;
            if (ok)
                self->setPlainText(display);
            else
                tq_log_level(kLogError, "Could not read logfile: %@", problem);
            // Reached after a failed read too, with the former text still in the view; done runs
            // then as well.
            self->verticalScrollBar()->setValue(self->verticalScrollBar()->maximum());
            if (done)
                done();
        });
    });
}

void LogViewer::openInDesktop()
{
    const QString path = logFilePath();
    if (!tq::openWithSystem(QUrl::fromLocalFile(path)))
        tq_log_level(kLogError, "Could not open logfile with the desktop's handler for text files (xdg-open %@)", path);
}
