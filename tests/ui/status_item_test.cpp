#include "core/CheckRegistry.h"
#include "support/Environment.h"
#include "support/Settings.h"
#include "ui/tray/IconLibrary.h"
#include "ui/tray/StatusItem.h"

#include "core/Vigilon.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The tooltip is set once and check() does nothing, so the text stays predictable.
class FixedCheck final : public Check {
public:
    FixedCheck(const QString &className, const QString &tooltip) : Check(className) { setTooltipText(tooltip); }
    void check(const CheckTrigger &) override {}
};

// Every registered check, its tooltip naming it.
std::vector<std::unique_ptr<Check>> fixedChecks()
{
    std::vector<std::unique_ptr<Check>> checks;
    for (const CheckDescription &check : checkRegistry())
        checks.push_back(std::make_unique<FixedCheck>(QString::fromLatin1(check.className),
                                                      QString::fromLatin1(check.printableName) + QStringLiteral(": fine")));
    return checks;
}

int taggedItems(QMenu *menu)
{
    int count = 0;
    for (QAction *action : menu->actions())
        count += action->data().toInt() == StatusItem::kInfoLineTag;
    return count;
}

TEST(IconLibrary, OverrideReplacesOneIconAndABrokenOneIsIgnored)
{
    const QString builtIn = icons::iconPathWithName(QStringLiteral("iconset_menu_1_error"));
    ASSERT_TRUE(builtIn.endsWith(QStringLiteral("/icons/iconset_menu_1_error.svg"))) << builtIn.toStdString();
    EXPECT_FALSE(icons::iconImageWithName(QStringLiteral("iconset_menu_1_error")).isNull());
    EXPECT_TRUE(icons::iconPathWithName(QStringLiteral("no_such_icon")).isEmpty());

    // Saving an image does not create missing directories, so this one has to exist first.
    QDir().mkpath(tq::supportDirectory());
    const QString override = tq::supportDirectory() + QStringLiteral("/iconset_menu_1_error.png");
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    ASSERT_TRUE(image.save(override));
    EXPECT_EQ(icons::iconPathWithName(QStringLiteral("iconset_menu_1_error")), override);
    EXPECT_EQ(icons::iconURLWithName(QStringLiteral("iconset_menu_1_error")), QUrl::fromLocalFile(override));
    // Only that icon of that set.
    EXPECT_TRUE(icons::iconPathWithName(QStringLiteral("iconset_menu_1_ok")).endsWith(QStringLiteral("/icons/iconset_menu_1_ok.svg")));
    EXPECT_TRUE(icons::iconPathWithName(QStringLiteral("iconset_menu_2_error")).endsWith(QStringLiteral(".svg")));

    // The file keeps its name and place but no longer holds a loadable image. Falling back to the
    // built-in path shows that existence alone is not enough. It is closed before the lookup so
    // that the bytes are on disk.
    QFile broken(override);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("\x89PNG\r\n\x1a\n not really");
    broken.close();
    EXPECT_EQ(icons::iconPathWithName(QStringLiteral("iconset_menu_1_error")), builtIn);
    // Left in place, the file would affect later lookups of this icon.
    QFile::remove(override);
}

TEST(IconLibrary, PreviewsAreAtMostTenByTen)
{
    const QPixmap preview = icons::iconPreview(QStringLiteral("iconset_menu_3_ok"));
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), QSize(10, 10));
    QDir().mkpath(tq::supportDirectory());
    const QString override = tq::supportDirectory() + QStringLiteral("/iconset_dock_2_ok.png");
    QImage wide(40, 6, QImage::Format_ARGB32);
    wide.fill(Qt::green);
    ASSERT_TRUE(wide.save(override));
    // Width and height are limited separately: 40 is cut to 10, while 6 already fits and stays.
    // Keeping the proportions would have made it under 2 high.
    EXPECT_EQ(icons::iconPreview(QStringLiteral("iconset_dock_2_ok")).size(), QSize(10, 6));
    QFile::remove(override);
    EXPECT_TRUE(icons::iconPreview(QStringLiteral("no_such_icon")).isNull());
}

TEST(StatusItem, TooltipAndMenuLinesAreRebuiltNotAdded)
{
    setDefaultInt(QStringLiteral("display_option"), 0); // no tray icon: the menu is still kept up to date
    Vigilon controller(fixedChecks, nullptr);
    StatusItem item;
    item.setController(&controller);
    item.setSummaryTexts([] { return QStringLiteral("disk1 (10:00): 38.0 °C\ndisk2 (10:00): 41.0 °C\n"); },
                         [] { return QStringLiteral("disk1: Percentage Used 3\n"); });
    item.setupMenuItem();
    EXPECT_FALSE(item.hasTrayIcon());
    item.updateTooltip();
    item.updateTooltip();
    EXPECT_EQ(taggedItems(item.menu()), 4); // three lines and their separator, once
    ASSERT_EQ(item.infoItems().size(), qsizetype(checkRegistry().size()));
    for (qsizetype i = 0; i < item.infoItems().size(); ++i)
        EXPECT_EQ(item.infoItems()[i]->text(), QString::fromLatin1(checkRegistry()[size_t(i)].printableName) + QStringLiteral(": fine"));
    // The lines sit just before the last item, in order.
    const QList<QAction *> actions = item.menu()->actions();
    ASSERT_GE(actions.size(), 5);
    EXPECT_EQ(actions[actions.size() - 5]->text(), QStringLiteral("disk1 (10:00): 38.0 °C"));
    EXPECT_EQ(actions[actions.size() - 3]->text(), QStringLiteral("disk1: Percentage Used 3"));
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_TRUE(actions.last()->text().contains(QStringLiteral("Quit")));
    EXPECT_TRUE(item.toolTip().startsWith(QStringLiteral("Vigilon v")));
    EXPECT_TRUE(item.toolTip().endsWith(QStringLiteral("disk1: Percentage Used 3")));

    item.setSummaryTexts({}, {});
    item.updateTooltip();
    EXPECT_EQ(taggedItems(item.menu()), 0);
    removeDefault(QStringLiteral("display_option"));
}

TEST(StatusItem, ZeroShowsTheRememberedState)
{
    StatusItem item;
    item.setIconSet(1);
    item.setIconSet(0);
    // Zero is not stored as a state of its own: after 1 and then 0 the remembered value is still
    // 1, and a later 3 replaces it.
    EXPECT_EQ(rememberedIconState(), 1);
    item.setIconSet(3);
    EXPECT_EQ(rememberedIconState(), 3);
}

} // namespace
