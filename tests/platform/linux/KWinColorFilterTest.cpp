// SPDX-License-Identifier: GPL-3.0-or-later
// Eye Relief as KWin's colour-blindness correction in its monochrome mode: a fake of KWin's
// /Effects and /KWin on a private bus, and a kwinrc of the test's own.
#include "platform/linux/KWinColorFilter.h"

#include "FakeKWin.h"
#include "KwinrcFixture.h"

#include <QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quilo {
namespace {

using test::FakeKWin;

constexpr int waitMs = 10000; // a bound for a broken test, not a timing expectation
class KWinColorFilterTest : public test::KwinrcFixture {
protected:
    bool changesAre(const FakeKWin& kwin, const std::vector<QString>& expected)
    {
        return QTest::qWaitFor([&] { return kwin.effectChanges() == expected; }, waitMs);
    }
};

TEST_F(KWinColorFilterTest, AvailableWhereKWinHasTheMonochromeModeAndCanRunIt)
{
    struct Case {
        const char* name;
        std::optional<QString> version; // none: no KWin on the bus
        bool supported;
        bool available;
        const char* reasonMentions;
    };
    const Case cases[] = {
        {"Plasma 6.3", QStringLiteral("6.3.0"), true, true, ""},
        {"a later Plasma", QStringLiteral("6.10.1"), true, true, ""},
        {"Plasma 7", QStringLiteral("7.0.0"), true, true, ""},
        {"Plasma 6.2 has no monochrome mode", QStringLiteral("6.2.5"), true, false, "Plasma 6.3"},
        {"Plasma 5", QStringLiteral("5.27.11"), true, false, "Plasma 6.3"},
        {"a version that cannot be read", QStringLiteral("unknown"), true, false, "Plasma 6.3"},
        {"no OpenGL compositing", QStringLiteral("6.3.0"), false, false, "OpenGL"},
        {"no KWin", std::nullopt, true, false, "does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig("");
        std::optional<FakeKWin> kwin;
        if (c.version)
            kwin.emplace(bus.connect(), *c.version, c.supported, false);
        KWinColorFilter filter(bus.connect(), path);
        EXPECT_EQ(filter.isAvailable(), c.available);
        EXPECT_NE(filter.unavailableReason().toStdString().find(c.reasonMentions), std::string::npos)
            << filter.unavailableReason().toStdString();
        // Unavailable: switching does nothing.
        filter.setFilterType(ColorFilterType::grayscale);
        filter.setEnabled(true);
        EXPECT_EQ(filter.isEnabled(), c.available);
        EXPECT_EQ(config().isEmpty(), !c.available);
    }
}

TEST_F(KWinColorFilterTest, MonochromeIsWrittenAndLoadedAndGoesAwayAsItCame)
{
    const QByteArray neighbours = "[Compositing]\nBackend=OpenGL\n\n[Plugins]\nblurEnabled=false\n";
    writeConfig(neighbours);
    FakeKWin kwin(bus.connect(), QStringLiteral("6.3.4"), true, false);
    KWinColorFilter filter(bus.connect(), path);
    ASSERT_TRUE(filter.isAvailable());
    EXPECT_FALSE(filter.isEnabled());

    filter.setFilterType(ColorFilterType::grayscale);
    filter.setEnabled(true);
    EXPECT_TRUE(filter.isEnabled());
    EXPECT_EQ(filter.filterType(), ColorFilterType::grayscale);
    EXPECT_EQ(config().toStdString(),
              (neighbours + "\n[Effect-colorblindnesscorrection]\nMode=3\nIntensity=1\n").toStdString());
    EXPECT_TRUE(changesAre(kwin, {"loadEffect", "reconfigureEffect"}));

    filter.setEnabled(false);
    EXPECT_FALSE(filter.isEnabled());
    EXPECT_TRUE(changesAre(kwin, {"loadEffect", "reconfigureEffect", "unloadEffect"}));
    EXPECT_FALSE(config().contains("Mode="));
    EXPECT_TRUE(config().startsWith(neighbours));
}

TEST_F(KWinColorFilterTest, TheUsersOwnCorrectionComesBackAfterEyeRelief)
{
    const QByteArray theirs = "[Effect-colorblindnesscorrection]\nIntensity=0.6\nMode=1\n";
    writeConfig(theirs);
    FakeKWin kwin(bus.connect(), QStringLiteral("6.4.0"), true, true);
    KWinColorFilter filter(bus.connect(), path);
    // On, but not grayscale: Eye Relief starts off.
    EXPECT_TRUE(filter.isEnabled());
    EXPECT_EQ(filter.filterType(), ColorFilterType::other);

    filter.setFilterType(ColorFilterType::grayscale);
    filter.setEnabled(true);
    EXPECT_EQ(config().toStdString(), "[Effect-colorblindnesscorrection]\nIntensity=1\nMode=3\n");
    EXPECT_TRUE(changesAre(kwin, {"reconfigureEffect"}));

    filter.setEnabled(false);
    EXPECT_EQ(config().toStdString(), theirs.toStdString());
    EXPECT_TRUE(changesAre(kwin, {"reconfigureEffect", "reconfigureEffect"}));
    EXPECT_TRUE(filter.isEnabled());
    EXPECT_EQ(filter.filterType(), ColorFilterType::other);
    EXPECT_TRUE(kwin.effectLoaded());
}

TEST_F(KWinColorFilterTest, AfterAQuiloThatDidNotQuitTheUsersOwnCorrectionStillComesBack)
{
    const QByteArray theirs = "[Effect-colorblindnesscorrection]\nIntensity=0.6\nMode=1\n";
    writeConfig(theirs);
    FakeKWin kwin(bus.connect(), QStringLiteral("6.4.0"), true, true);
    {
        // Ends with Eye Relief on, as when the process is killed.
        KWinColorFilter crashed(bus.connect(), path);
        crashed.setFilterType(ColorFilterType::grayscale);
        crashed.setEnabled(true);
    }
    KWinColorFilter next(bus.connect(), path);
    EXPECT_TRUE(next.isEnabled());
    EXPECT_EQ(next.filterType(), ColorFilterType::grayscale);
    next.setEnabled(false);
    EXPECT_EQ(config().toStdString(), theirs.toStdString());
    EXPECT_EQ(next.filterType(), ColorFilterType::other);
    EXPECT_TRUE(kwin.effectLoaded());
    EXPECT_FALSE(QFile::exists(next.savedPath()));
}

TEST_F(KWinColorFilterTest, MonochromeAlreadyOnAtStartIsEyeRelief)
{
    writeConfig("[Effect-colorblindnesscorrection]\nMode=3\n");
    FakeKWin kwin(bus.connect(), QStringLiteral("6.3.0"), true, true);
    KWinColorFilter filter(bus.connect(), path);
    EXPECT_TRUE(filter.isEnabled());
    EXPECT_EQ(filter.filterType(), ColorFilterType::grayscale);
    filter.setEnabled(false);
    EXPECT_FALSE(filter.isEnabled());
    EXPECT_TRUE(changesAre(kwin, {"unloadEffect"}));
}

} // namespace
} // namespace quilo
