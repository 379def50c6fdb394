// Every list of checks is built from the registry: the sources hold no list of check names of
// their own, and a check added to the registry (here one made up for the test) shows everywhere
// a check shows, without another line of code: its defaults, its page and options, its status
// row, its tray line, its texts, its history kind and its report count.
#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "core/Vigilon.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "ui/history/HistoryPane.h"
#include "ui/tray/StatusItem.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TextsSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// check() is empty, so a controller holding these can be asked for its tabs, status rows and texts
// without any checking work being done.
class IdleCheck final : public Check {
public:
    explicit IdleCheck(const QString &className) : Check(className) {}
    void check(const CheckTrigger &) override {}
};

// A check that exists only in this test.
CheckDescription madeUpCheck()
{
    CheckDescription d;
    d.name = "madeup";
    d.className = "MadeUpCheck";
    d.printableName = "Made-Up";
    d.enabled = true;
    d.intervalMinutes = 15;
    d.defaults = [] { return QVariantMap{{QStringLiteral("madeup_level"), qlonglong(7)}, {QStringLiteral("madeup_notification_text"), QStringLiteral("%D is made up")}}; };
    d.options = {{.kind = CheckOption::Number, .key = "madeup_level", .label = "Made-up level", .min = 1, .max = 9}};
    // The number is taken while the made-up check is still outside the registry. With kinds
    // numbered from 0 to n - 1, the count n is the first free number.
    d.historyKinds = {{historyKindCount(), "kCheckMadeUp", "Made-up values"}};
    d.counters = {{"madeup_count", "  %li made-up checks\n"}};
    d.texts = {{"madeup_notification_text", "Made-up message"}};
    d.diagRuns = {{.name = "madeup"}};
    d.make = [] { return std::unique_ptr<Check>(makeCheck<IdleCheck>(QStringLiteral("MadeUpCheck"))); };
    return d;
}

// Passed to the controller as its factory. It reads the registry when called, so under a
// ScopedCheckRegistry the made-up check gets its object too: one per description, in registry
// order.
std::vector<std::unique_ptr<Check>> idleChecks()
{
    std::vector<std::unique_ptr<Check>> checks;
    for (const CheckDescription &d : checkRegistry())
        checks.push_back(std::make_unique<IdleCheck>(QString::fromLatin1(d.className)));
    return checks;
}

// Finds a widget by its accessible name at whatever depth below root, so the tests do not depend
// on the layout. The first match wins; nullptr means that no widget of type T has that name.
template <typename T>
T *named(QWidget *root, const QString &accessibleName)
{
    for (T *w : root->findChildren<T *>())
        if (w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

class CheckRegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The store lies in a temporary folder that is new for each test, so no value carries over
    // from one test to the next.
    void SetUp() override { tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath("prefs.plist"))); }
    void TearDown() override
    {
        // Windows local to a test body are gone by now. What is left is deleted before the reset
        // below takes the test's settings store away.
        for (QWidget *w : QApplication::topLevelWidgets())
            delete w;
        tq::SettingsStore::resetShared();
    }

    // What the program shows of every registered check.
    void expectEveryCheckShown()
    {
        // Has to follow any change of the registry, since the defaults are made from the
        // descriptions. SetUp() does not call it, and the second test swaps the registry first.
        registerDefaults();
        const auto &registry = checkRegistry();
        Vigilon controller(idleChecks, nullptr);
        MainWindow window(&controller, nullptr, {});
        ASSERT_EQ(window.checkTabView()->count(), int(registry.size()));
        StatusItem tray;
        tray.setController(&controller);
        tray.updateTooltip();
        // ASSERT leaves this function at once, so the loop below cannot index past the end of a
        // tray list that is too short.
        ASSERT_EQ(tray.infoItems().size(), qsizetype(registry.size()));
        const QStringList texts = TextsSheet::keys();
        HistoryPane history(&window.binder(), {});
        const auto kinds = history.findChild<QComboBox *>();
        ASSERT_NE(kinds, nullptr);
        // One index serves the registry, the tabs and the tray lines, so the order is tested too:
        // check i must be tab i and line i.
        for (size_t i = 0; i < registry.size(); ++i) {
            const CheckDescription &check = registry[i];
            SCOPED_TRACE(check.name);
            const QString printable = QString::fromLatin1(check.printableName);
            EXPECT_EQ(window.checkTabView()->tabText(int(i)), printable);
            EXPECT_NE(window.checkTabBox(QString::fromLatin1(check.name)), nullptr);
            EXPECT_NE(named<QAbstractButton>(&window, printable + " check enabled"), nullptr);
            EXPECT_NE(named<QLineEdit>(&window, printable + " check interval in minutes"), nullptr);
            EXPECT_NE(named<QLabel>(&window, printable + " status"), nullptr);
            EXPECT_EQ(tray.infoItems()[qsizetype(i)]->text(), controller.checkNamed(check.name)->tooltipText());
            EXPECT_TRUE(defaultObject(check.settingsKey("_enabled")).isValid());
            EXPECT_TRUE(defaultObject(check.settingsKey("_notification_email")).isValid());
            for (const CheckText &text : check.texts)
                EXPECT_TRUE(texts.contains(QLatin1String(text.key))) << text.key;
            for (const CheckCounter &counter : check.counters)
                EXPECT_TRUE(defaultObject(counter.key).isValid()) << counter.key;
            for (const HistoryKindDescription &kind : check.historyKinds) {
                EXPECT_GE(kinds->findData(kind.number), 0) << kind.number;
                EXPECT_TRUE(defaultObject(makeString("%i_names", kind.number)).isValid());
            }
            for (const CheckOption &option : check.options) {
                if (option.kind == CheckOption::Number || option.kind == CheckOption::Switch || option.kind == CheckOption::Choice) {
                    EXPECT_NE(named<QWidget>(&window, QString::fromLatin1(option.label)), nullptr) << option.label;
                }
            }
        }
    }
};

TEST_F(CheckRegistryTest, EveryRegisteredCheckShowsEverywhere) { expectEveryCheckShown(); }

TEST_F(CheckRegistryTest, ACheckAddedToTheRegistryShowsWithoutAnotherLine)
{
    std::vector<CheckDescription> more = checkRegistry();
    more.push_back(madeUpCheck());
    ScopedCheckRegistry registry(std::move(more));
    expectEveryCheckShown();
    // The made-up defaults map holds no interval: 15 comes from intervalMinutes, under a key made
    // of the name and _interval. The 7 does come from the map.
    EXPECT_EQ(defaultInt("madeup_interval"), 15);
    EXPECT_EQ(defaultInt("madeup_level"), 7);
    // Its option is bound like any other.
    MainWindow window(nullptr, nullptr, {});
    auto *level = named<QLineEdit>(&window, "Made-up level");
    ASSERT_NE(level, nullptr);
    level->setText("4");
    // setText() does not emit editingFinished(), which Qt sends on Return or loss of focus, so the
    // test sends it to have the value stored.
    emit level->editingFinished();
    EXPECT_EQ(defaultInt("madeup_level"), 4);
}

// No source file names two checks side by side (a list of them), outside the checks' own
// descriptions: such a list would be one more place to extend for a new check.
TEST(CheckRegistrySources, NoListOfCheckNamesOutsideTheRegistry)
{
    // The quotes are part of the needle, so a word counts where it is a whole string literal, not
    // where it is part of a longer one or of an identifier.
    QStringList needles;
    for (const CheckDescription &d : checkRegistry())
        for (const char *word : {d.name, d.className, d.printableName})
            needles.append(QLatin1Char('"') + QLatin1String(word) + QLatin1Char('"'));
    const QDir src(QStringLiteral(VIGILON_TESTS_DIR "/../src"));
    ASSERT_TRUE(src.exists());
    QDirIterator it(src.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // One statement at a time: up to the next ';' or '{'.
        for (const QString &statement : text.split(QRegularExpression(QStringLiteral("[;{]")))) {
            // A list such as { "a", "b" } leaves both names in one piece and fails. Assignments
            // such as d.name = "a"; d.className = "b"; are cut into pieces with one name each and
            // pass, which is how a description can be written.
            int named = 0;
            for (const QString &needle : std::as_const(needles))
                named += statement.contains(needle) ? 1 : 0;
            EXPECT_LE(named, 1) << src.relativeFilePath(path).toStdString() << ": " << statement.trimmed().left(200).toStdString();
        }
        EXPECT_FALSE(text.contains(QLatin1String("kCheckKindCount"))) << path.toStdString();
    }
    // A wrong folder or filter would find no files and leave the loop nothing to object to; the
    // count keeps that from passing.
    EXPECT_GT(files, 100);
}

} // namespace
