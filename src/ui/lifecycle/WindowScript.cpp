/*
 * Runs a text script against the live windows and reports on standard output. load() has parse()
 * check the whole text before anything runs, then start() queues next(), which takes one line at a
 * time and passes it to step(). Quick steps queue the following next() themselves; waiting steps
 * return at once and go on from the callback they gave waitUntil(). Modal panels raised meanwhile
 * reach Alerts, which shares its queued answers and its record of shown panels with the steps. The
 * run ends through finish_, with 0 from quit or 1 from fail().
 */
#include "ui/lifecycle/WindowScript.h"

#include "history/HistoryStore.h"
#include "platform/Platform.h"
#include "support/Alert.h"
#include "support/Format.h"
#include "ui/disktools/DiskToolsPage.h"
#include "ui/lifecycle/AppDelegate.h"
#include "ui/window/MainWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Flushed after each line because stdout is usually block-buffered when it goes to a pipe or file;
// a reader there would otherwise see the progress late, or lose it if the process dies.
void say(const QString &text)
{
    std::printf("window-script: %s\n", qPrintable(text));
    std::fflush(stdout);
}

// The order matters: a click step passes the position in this list plus one to toolClicked(), so
// "attributes" is 1 and "risk" is 6. parse() also accepts only these names.
const QStringList kTools = {QStringLiteral("attributes"), QStringLiteral("self-test"), QStringLiteral("thresholds"),
                            QStringLiteral("accept"), QStringLiteral("drive-tool"), QStringLiteral("risk")};

QString oneLine(QString text) { return text.replace(u'\n', u' ').simplified(); }

// Each row of the disk tools: the name, and the drive tool's last answer with its bits decoded.
void printDisks(DiskToolsPage *tools)
{
    // Columns 5 and 6 may hold no item yet; they are then printed as empty text, so each row still
    // gives one line with the same fields.
    QTableWidget *table = tools->table();
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *answer = table->item(r, 5);
        const QTableWidgetItem *risk = table->item(r, 6);
        say(makeString("disk %i: %@ | %@ | %@ | failure risk: %@", r, table->item(r, 0)->text(), answer ? answer->text() : QString(),
                       answer ? answer->toolTip() : QString(), risk ? risk->text() : QString()));
    }
}

} // namespace

// Answers the modal panels from the script and prints every panel; restores the presenter
// it replaced when the script object goes.
struct WindowScript::Alerts final : tq::AlertPresenter {
    // The old presenter is remembered before this one is installed, so the destructor can put it
    // back. It must therefore outlive this object.
    Alerts() : previous(&tq::alertPresenter()) { tq::setAlertPresenter(this); }
    ~Alerts() override { tq::setAlertPresenter(previous); }

    tq::AlertAnswer runModal(const tq::AlertRequest &request) override
    {
        QStringList titles;
        for (const tq::AlertButton &b : request.buttons)
            titles.append(b.title);
        say(makeString("panel: %@ | %@ | buttons: %@", oneLine(request.title), oneLine(request.message), titles.join(QStringLiteral(", "))));
        // Recorded before any answer is chosen, because wait-panel searches this list. It is never
        // emptied, and windows from showNonModal() are not entered in it.
        seen.append(request.title + u'\n' + request.message);
        // The answer starts with the values the request came with, so a control in the panel
        // counts as left untouched by the user.
        tq::AlertAnswer answer;
        answer.text = request.text;
        answer.checkboxState = request.checkboxState;
        answer.colour = request.colour;
        answer.selectedIndex = request.selectedIndex;
        // The earliest queued answer that names one of this panel's buttons wins and is used up;
        // the others stay for later panels. With "Cancel" and "OK" queued, a panel offering only
        // "OK" takes the second and leaves "Cancel" waiting. The title must match exactly.
        for (int a = 0; a < answers.size(); ++a) {
            const qsizetype index = titles.indexOf(answers[a]);
            if (index >= 0) {
                say(makeString("panel answered: %@", answers.takeAt(a)));
                // The result counts from the first button: the second title has index 1 and gives
                // kAlertFirstButton + 1.
                answer.result = tq::kAlertFirstButton + int(index);
                return answer;
            }
        }
        say(QStringLiteral("panel answered with its first button (the script has no answer for it)"));
        return answer;
    }
    // Only printed: no window appears, and the callback is not called.
    void showNonModal(const tq::NonModalAlert &alert, std::function<void(bool)>) override
    {
        say(makeString("window: %@ | %@", oneLine(alert.title), oneLine(alert.message)));
    }

    tq::AlertPresenter *previous;
    QStringList answers;
    QStringList seen; // title and text of every panel shown
};

// Alerts is made here and not in start(), so panels are answered by the script from construction
// on.
WindowScript::WindowScript(AppDelegate &delegate, std::function<void(int)> finish, QObject *parent)
    : QObject(parent), delegate_(delegate), finish_(std::move(finish)), alerts_(std::make_unique<Alerts>())
{
}

// Defined here because unique_ptr needs the complete Alerts type to delete it, and the header only
// declares it.
WindowScript::~WindowScript() = default;

// All or nothing: one bad line gives an empty list, so no script runs halfway into a typing
// mistake. The checks here are also what lets step() index its words without testing their number.
// error must not be null.
QStringList WindowScript::parse(const QString &text, QString *error)
{
    QStringList steps;
    int number = 0;
    // Zero is a valid kind, and toInt() also returns 0 for text that is no number, so ok has to
    // decide: "0" passes, "abc" and "-1" do not.
    auto isKind = [](const QString &word) {
        bool ok = false;
        return word.toInt(&ok) >= 0 && ok;
    };
    for (const QString &raw : text.split(u'\n')) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // line's number in the file.
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        const QString &verb = words[0];
        // Stays false for a verb that none of the branches knows, so an unknown step is refused
        // like a malformed one.
        bool ok = false;
        if (verb == QLatin1String("open"))
            ok = words.size() == 2 && words[1] == QLatin1String("disk-tools");
        else if (verb == QLatin1String("answer"))
            ok = words.size() >= 2;
        else if (verb == QLatin1String("click"))
            ok = words.size() == 3 && kTools.contains(words[2]);
        else if (verb == QLatin1String("wait-self-test") || verb == QLatin1String("wait-readings"))
            ok = words.size() == 2 && words[1].toInt() > 0;
        else if (verb == QLatin1String("wait-panel"))
            ok = words.size() >= 3 && words[1].toInt() > 0;
        else if (verb == QLatin1String("history"))
            ok = words.size() >= 3 && isKind(words[1]);
        else if (verb == QLatin1String("quit"))
            ok = words.size() == 1;
        if (!ok) {
            *error = makeString("line %i is not a step: %@", number, line);
            return {};
        }
        steps.append(line);
    }
    if (steps.isEmpty())
        *error = QStringLiteral("there are no steps");
    return steps;
}

bool WindowScript::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = makeString("cannot read %@: %@", path, file.errorString());
        return false;
    }
    steps_ = parse(QString::fromUtf8(file.readAll()), error);
    return !steps_.isEmpty();
}

// Returns at once; the first step runs when the event loop gets to it.
void WindowScript::start() { QTimer::singleShot(0, this, &WindowScript::next); }

// Moving at_ to the end turns any next() that is still to come into a no-op, so no further step
// runs while the application is ending.
void WindowScript::fail(const QString &why)
{
    say(makeString("FAILED: %@", why));
    at_ = int(steps_.size());
    finish_(1);
}

// Polls with a timer instead of blocking, so the windows keep working during the wait. The first
// check comes after everyMs, not at once. The timer belongs to this object, so a wait ends
// silently if the script object goes.
void WindowScript::waitUntil(int limitSeconds, int everyMs, std::function<bool()> met, std::function<void(bool met)> then)
{
    auto *timer = new QTimer(this);
    QElapsedTimer clock;
    clock.start();
    connect(timer, &QTimer::timeout, this, [timer, clock, limitSeconds, met = std::move(met), then = std::move(then)] {
        // The condition is asked before the clock, so one that comes true on the last tick still
        // counts as met.
        const bool done = met();
        if (!done && clock.elapsed() < qint64(limitSeconds) * 1000)
            return;
        // Stopped before then() runs, so then() is called once. The timer is deleted later because
        // this lambda belongs to its connection and is still running.
        timer->stop();
        timer->deleteLater();
        then(done);
    });
    timer->start(everyMs);
}

void WindowScript::next()
{
    // A script that runs out of lines without quit simply stops here and leaves the application
    // running.
    if (at_ >= steps_.size())
        return;
    // at_ moves on before the step runs, so whichever next() follows finds the next line.
    const QString line = steps_[at_++];
    say(makeString("> %@", line));
    QString error;
    if (!step(line, &error))
        fail(error);
}

// One step; false with the reason when it failed. A step that waits goes on by itself.
bool WindowScript::step(const QString &line, QString *error)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString &verb = words[0];
    // Everything after the verb, for button titles of several words: "answer Start Test" queues
    // "Start Test".
    const QString rest = line.section(u' ', 1, -1, QString::SectionSkipEmpty);
    MainWindow *window = delegate_.mainWindow();
    DiskToolsPage *tools = window ? window->diskTools() : nullptr;

    // Returns without queueing next(), so nothing after quit is run.
    if (verb == QLatin1String("quit")) {
        finish_(0);
        return true;
    }
    if (verb == QLatin1String("answer")) {
        alerts_->answers.append(rest);
    } else if (verb == QLatin1String("open")) {
        delegate_.openMainWindow();
        // Fetched again because the pointers above were taken before the window was opened and may
        // be null.
        window = delegate_.mainWindow();
        tools = window ? window->diskTools() : nullptr;
        if (!tools) {
            *error = QStringLiteral("the main window has no disk tools (is the monitor running?)");
            return false;
        }
        window->toolbarClicked(MainWindow::ChecksPane);
        // Every tab on the way to the page shows it.
        for (QWidget *p = tools->parentWidget(); p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p))
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i) == tools || tabs->widget(i)->isAncestorOf(tools))
                        tabs->setCurrentIndex(i);
        tools->refresh();
        printDisks(tools);
    } else if (verb == QLatin1String("wait-readings")) {
        if (!tools) {
            *error = QStringLiteral("the disk tools are not open");
            return false;
        }
        const int limit = words[1].toInt();
        // The page can be destroyed between two polls; QPointer then turns null, and both lambdas
        // test it.
        auto page = QPointer<DiskToolsPage>(tools);
        // A row counts as read once column 5 holds an item with a text other than "Not read yet",
        // so that string must stay the same as the one the page shows. A table without rows counts
        // as read.
        auto allRead = [page] {
            page->refresh();
            const QString notRead = tq::localized(QStringLiteral("Not read yet"));
            for (int r = 0; r < page->table()->rowCount(); ++r)
                if (!page->table()->item(r, 5) || page->table()->item(r, 5)->text() == notRead)
                    return false;
            return true;
        };
        // A vanished page ends the wait at once, and the second lambda then reports it as a
        // failure instead of going on.
        waitUntil(limit, 1000, [page, allRead] { return !page || allRead(); }, [this, page, limit](bool met) {
            if (!page)
                return fail(QStringLiteral("the disk tools closed"));
            printDisks(page);
            met ? next() : fail(makeString("not every disk was read within %i s", limit));
        });
        return true;
    } else if (verb == QLatin1String("click")) {
        if (!tools || !tools->isVisible()) {
            *error = QStringLiteral("the disk tools are not open");
            return false;
        }
        QTableWidget *table = tools->table();
        int row = -1;
        for (int r = 0; r < table->rowCount() && row < 0; ++r) {
            const QTableWidgetItem *item = table->item(r, 0);
            const QString device = tq::hasPlatform() ? tq::platform().diskNames().devicePathForDisk(item->data(Qt::UserRole).toInt()) : QString();
            // A disk can be named in three ways: by the string stored in its first cell, by its
            // device path, or by that path's last part, so "/dev/sda" and "sda" find the same row.
            // The first matching row is used.
            if (words[1] == item->data(Qt::UserRole + 1).toString() || words[1] == device || words[1] == QFileInfo(device).fileName())
                row = r;
        }
        if (row < 0) {
            *error = makeString("no disk %@ in the disk tools", words[1]);
            return false;
        }
        tools->toolClicked(row, int(kTools.indexOf(words[2])) + 1);
        if (DiskToolsSheet *sheet = tools->sheet(); sheet && sheet->isVisible())
            say(makeString("sheet: %@ | %@", oneLine(sheet->progress()), oneLine(sheet->output()).left(200)));
    } else if (verb == QLatin1String("wait-self-test")) {
        if (!tools) {
            *error = QStringLiteral("the disk tools are not open");
            return false;
        }
        const int limit = words[1].toInt();
        auto page = QPointer<DiskToolsPage>(tools);
        // Shared, because the lambda is copied into std::function and may not change its own
        // captures; this way the last text survives from poll to poll and only changes are
        // printed.
        auto lastProgress = std::make_shared<QString>();
        auto ended = [page, lastProgress] {
            if (!page)
                return true;
            const SelfTestFollower &f = page->follower();
            if (f.progress() != *lastProgress)
                say(makeString("progress: %@", *lastProgress = f.progress()));
            // All three must be over, so a test that has stopped but is still being followed keeps
            // the wait going.
            return !f.isBusy() && !f.isSelftestRunning() && !f.isFollowing();
        };
        waitUntil(limit, 250, ended, [this, page, limit](bool met) {
            if (!page)
                return fail(QStringLiteral("the disk tools closed while the self-test was followed"));
            if (!met)
                return fail(makeString("the self-test did not end within %i s", limit));
            const SelfTestFollower &f = page->follower();
            // Prefers the output line that starts with "# 1"; if several do, the last one is kept.
            // Without one, the first 200 characters of the output are printed.
            QString first;
            for (const QString &l : f.output().split(u'\n'))
                if (l.startsWith(QStringLiteral("# 1")))
                    first = l.simplified();
            say(makeString("self-test ended: %@ | %@", f.progress(), first.isEmpty() ? oneLine(f.output()).left(200) : first));
            next();
        });
        return true;
    } else if (verb == QLatin1String("wait-panel")) {
        const int limit = words[1].toInt();
        const QString text = line.section(u' ', 2, -1, QString::SectionSkipEmpty);
        // Searches every modal panel since construction, so one shown before this step is found
        // too. The match is case-sensitive.
        auto shown = [this, text] {
            return std::any_of(alerts_->seen.cbegin(), alerts_->seen.cend(), [&text](const QString &p) { return p.contains(text); });
        };
        waitUntil(limit, 100, shown, [this, text, limit](bool met) {
            met ? next() : fail(makeString("no panel with \"%@\" within %i s", text, limit));
        });
        return true;
    } else if (verb == QLatin1String("history")) {
        HistoryStore *store = HistoryStore::shared();
        const QString name = line.section(u' ', 2, -1, QString::SectionSkipEmpty);
        // Without a store the list is empty, which fails the step just like a missing value.
        const auto newest = store ? store->fetchNewestEntries(words[1].toInt(), name, 1) : std::vector<HistoryEntry>();
        if (newest.empty()) {
            *error = makeString("no history value of kind %@ named %@", words[1], name);
            return false;
        }
        say(makeString("history: %@ = %@ at %@", name, QString::number(double(newest.front().value)),
                       newest.front().time().toString(Qt::ISODate)));
    }
    // Goes through the event loop, so events caused by this step are handled before the next one.
    // Waiting steps have returned above; if they came here as well, the script would run on during
    // their wait.
    QTimer::singleShot(0, this, &WindowScript::next);
    return true;
}
