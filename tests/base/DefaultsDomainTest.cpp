// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DefaultsDomain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quilo {
namespace {

DefaultsDomain domainWith(DefaultsDictionary stored, std::shared_ptr<MemoryDefaultsStorage>* out = nullptr)
{
    auto storage = std::make_shared<MemoryDefaultsStorage>(std::move(stored));
    if (out)
        *out = storage;
    return DefaultsDomain(storage);
}

TEST(DefaultsDomain, TypedReadersConvertStoredValuesAsAUserDefaultsDomainDoes)
{
    struct Case {
        DefaultsValue stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Case cases[] = {
        {true, true, 1, 1.0, "1"},
        {false, false, 0, 0.0, "0"},
        {std::int64_t{12}, true, 12, 12.0, "12"},
        {std::int64_t{0}, false, 0, 0.0, "0"},
        {0.75, true, 0, 0.75, "0.75"},
        {-3.7, true, -3, -3.7, "-3.7"},
        {std::string("12"), true, 12, 12.0, "12"},
        {std::string(" 25 "), true, 25, 25.0, " 25 "},
        {std::string("0.1"), true, 0, 0.1, "0.1"},
        {std::string("YES"), true, 0, 0.0, "YES"},
        {std::string("true"), true, 0, 0.0, "true"},
        {std::string("1"), true, 1, 1.0, "1"},
        {std::string("no"), false, 0, 0.0, "no"},
        {std::string("False"), false, 0, 0.0, "False"},
        {std::string("9007199254740993"), true, 9007199254740993, 9007199254740992.0, "9007199254740993"},
        {Data{"raw"}, false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DefaultsDomain::toString(c.stored).value_or("<data>"));
        auto domain = domainWith({{"k", c.stored}});
        EXPECT_EQ(domain.boolForKey("k"), c.asBool);
        EXPECT_EQ(domain.integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(domain.doubleForKey("k"), c.asDouble);
        EXPECT_EQ(domain.stringForKey("k"), c.asString);
    }
}

TEST(DefaultsDomain, MissingOrUnconvertibleValuesReadAsTheRegisteredDefaultOrZero)
{
    auto domain = domainWith({{"brightness", std::string("bright")},
                              {"enabled", std::string("maybe")},
                              {"huge", 1e300},
                              {"nan", std::numeric_limits<double>::quiet_NaN()}});
    domain.registerDefaults({{"brightness", 0.75}, {"enabled", true}, {"interval", std::int64_t{20}}});

    EXPECT_DOUBLE_EQ(domain.doubleForKey("brightness"), 0.75);
    EXPECT_TRUE(domain.boolForKey("enabled"));
    EXPECT_EQ(domain.integerForKey("interval"), 20);
    EXPECT_EQ(domain.integerForKey("huge"), 0);
    EXPECT_EQ(domain.integerForKey("nan"), 0);
    EXPECT_FALSE(domain.boolForKey("unknown"));
    EXPECT_EQ(domain.integerForKey("unknown"), 0);
    EXPECT_EQ(domain.doubleForKey("unknown"), 0.0);
    EXPECT_EQ(domain.stringForKey("unknown"), std::nullopt);
    EXPECT_EQ(domain.dataForKey("unknown"), std::nullopt);
}

TEST(DefaultsDomain, RegisteredDefaultsAnswerReadsButAreNeverWritten)
{
    std::shared_ptr<MemoryDefaultsStorage> storage;
    auto domain = domainWith({}, &storage);
    domain.registerDefaults({{"menuBarIcon", std::string("eye")}});

    EXPECT_EQ(domain.stringForKey("menuBarIcon"), "eye");
    EXPECT_FALSE(domain.storedObject("menuBarIcon"));
    EXPECT_TRUE(storage->values().empty());

    domain.setString("menuBarIcon", "leaf");
    EXPECT_EQ(domain.stringForKey("menuBarIcon"), "leaf");
    domain.removeObject("menuBarIcon");
    EXPECT_EQ(domain.stringForKey("menuBarIcon"), "eye"); // back to the default
    EXPECT_TRUE(storage->values().empty());
}

TEST(DefaultsDomain, WritesReachStorageAtOnceAndSynchronizeFlushes)
{
    std::shared_ptr<MemoryDefaultsStorage> storage;
    auto domain = domainWith({{"kept", std::int64_t{1}}}, &storage);
    domain.setData("breakStatistics", Data{"{}"});
    domain.setDouble("unifiedBrightness", 0.3);
    EXPECT_EQ(storage->values().at("breakStatistics"), DefaultsValue(Data{"{}"}));
    EXPECT_EQ(storage->values().at("unifiedBrightness"), DefaultsValue(0.3));
    EXPECT_EQ(domain.dataForKey("breakStatistics"), Data{"{}"});
    EXPECT_EQ(domain.integerForKey("kept"), 1);
    domain.synchronize();
    EXPECT_EQ(storage->syncCount(), 1);
}

} // namespace
} // namespace quilo
