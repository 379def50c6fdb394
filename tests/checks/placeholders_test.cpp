// Notice templates on a machine: the host placeholders are looked up only when a text has them.
#include "CheckFixture.h"

namespace {

class Placeholders : public CheckFixture {};

TEST_F(Placeholders, HostFactsAreLookedUpOnlyForTheirPlaceholders)
{
    // A primary interface without a readable address: looking the address up logs an error.
    ASSERT_TRUE(useMachine(disksMachine({{"Macintosh HD"}}, R"("network": {"interfaces": [{"name": "en0", "ethernet": true, "primary": true}]})")));
    const ProblemRecord problem = {{QStringLiteral("%D"), QStringLiteral("Data")}};

    EXPECT_EQ(Check::performPlaceholdReplacements(QStringLiteral("disk %D on %N"), &problem).left(8), QStringLiteral("disk Dat"));
    EXPECT_TRUE(logged(QStringLiteral("GetMACAddress")).empty());

    EXPECT_EQ(Check::performPlaceholdReplacements(QStringLiteral("disk %D, address [%M]"), &problem),
              QStringLiteral("disk Data, address []"));
    EXPECT_EQ(logged(QStringLiteral("GetMACAddress")).size(), 1u);
}

// A '%' in a value stays; one of the template that starts no placeholder goes.
TEST_F(Placeholders, OnlyTheTemplatesStrayPercentSignsAreRemoved)
{
    ASSERT_TRUE(useMachine(disksMachine({{"Macintosh HD"}})));
    const ProblemRecord problem = {{QStringLiteral("%D"), QStringLiteral("100%Data")}, {QStringLiteral("%S"), QStringLiteral("95 % full %C")}};
    EXPECT_EQ(Check::performPlaceholdReplacements(QStringLiteral("disk %D is %S, %X 50%"), &problem),
              QStringLiteral("disk 100%Data is 95 % full %C, X 50"));
}

} // namespace
