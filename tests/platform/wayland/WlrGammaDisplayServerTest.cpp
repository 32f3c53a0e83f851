// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WlrGammaDisplayServer.h"

#include "WaylandFixture.h"
#include "colour/TransferTables.h"
#include "support/ramps/ReferenceRamps.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quilo::test {
namespace {

// Runs WlrGammaDisplayServer against a test compositor and checks both ends: the statuses and
// display data the server returns, and the tables, control counts and protocol errors the
// compositor recorded. Except where a rival client has to come first, the tests call start(),
// which adds the outputs, connects, builds the server and then counts its change reports.
// install() sends the tables for one temperature and dimming, and lastTable() settles before it
// reads what arrived. The expected ramps come from a separate reference helper.
GammaRamp rampOf(const TestCompositor::GammaTable& table)
{
    return {table.red, table.green, table.blue};
}

// Each search resumes one character after the last hit, so overlapping matches count: "aa" occurs
// twice in "aaa". The tests pass "\n" to count whole log lines, which also catches messages they
// did not expect.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class WlrGammaDisplayServerTest : public WaylandFixture {
protected:
    // The outputs are added before connect(), so the server meets them while it is being built.
    // The report handler is attached last, so reports counts only what changes afterwards.
    void start(TestCompositor::Options options, std::vector<TestCompositor::OutputSpec> specs)
    {
        startCompositor(options);
        for (const auto& spec : specs)
            compositor->addOutput(spec);
        connect();
        displays = std::make_unique<WlrGammaDisplayServer>(*connection, *outputs, loop);
        reportSubscription = displays->onScreenParametersChanged([this] { ++reports; });
    }
    void start(std::vector<TestCompositor::OutputSpec> specs) { start({}, std::move(specs)); }

    // Looks the output up by name on each call, so a connector that was removed and added again is
    // reached under its present id. The fixed 1.0f has to agree with the 1.0f the tests pass to
    // expectedRamp(); changing one alone would break the comparisons.
    int install(const std::string& output, int kelvin, float dimming)
    {
        const ChannelTables t = makeTransferTables(kelvin, dimming, 1.0f);
        return displays->setTransferTables(idOf(output), t.red, t.green, t.blue);
    }
    // What the compositor holds for the output: its last table, none before the first.
    std::optional<TestCompositor::GammaTable> lastTable(const std::string& output)
    {
        // Without settling first, a table just sent might not have arrived, and the one before it
        // would be returned.
        settle();
        const auto tables = compositor->tablesFor(output);
        if (tables.empty())
            return std::nullopt;
        return tables.back();
    }

    // Built on the inherited connection and outputs, so a test that takes those down early has to
    // reset this first.
    std::unique_ptr<WlrGammaDisplayServer> displays;
    Subscription reportSubscription;
    int reports = 0;
};

// One mix of protocols to list outputs under. wl_output carries names from version 4 on, so at
// version 3 they have to come from xdg-output.
struct ListingCase {
    const char* name;
    std::uint32_t outputVersion;
    bool xdgOutput;
};

// Runs the same expectations for each mix, so where a name or size came from must not show in the
// results.
class OutputListingTest : public WlrGammaDisplayServerTest,
                          public ::testing::WithParamInterface<ListingCase> {};

TEST_P(OutputListingTest, OutputsWithNamesGeometryAndThePanelFirst)
{
    TestCompositor::Options options;
    options.outputVersion = GetParam().outputVersion;
    options.xdgOutput = GetParam().xdgOutput;
    start(options, {{"eDP-1", 0, 0, 1920, 1200}, {"DP-2", 1920, 0, 2560, 1440}});
    // Ids are looked up by name because the server hands them out at run time; 0 stands for no
    // such output.
    const DisplayId panel = idOf("eDP-1"), external = idOf("DP-2");
    ASSERT_NE(panel, 0u) << "no output named eDP-1";
    ASSERT_NE(external, 0u) << "no output named DP-2";

    EXPECT_EQ(displays->activeDisplays(), (std::vector<DisplayId>{panel, external}));
    EXPECT_EQ(displays->bounds(panel), (Rect{0, 0, 1920, 1200}));
    // The second output begins at x = 1920, exactly where the 1920 wide panel ends.
    EXPECT_EQ(displays->bounds(external), (Rect{1920, 0, 2560, 1440}));
    EXPECT_EQ(displays->currentMode(external), (DisplayMode{2560, 1440}));
    EXPECT_TRUE(displays->isBuiltIn(panel));
    EXPECT_FALSE(displays->isBuiltIn(external));
    EXPECT_TRUE(displays->isMain(panel));
    EXPECT_FALSE(displays->isMain(external));
    // An id belonging to neither output gives an empty rectangle.
    EXPECT_EQ(displays->bounds(0x7ffffff0), Rect{});
    EXPECT_EQ(reports, 0) << "the outputs present at start are no change";
}

// The lambda turns the case's name into the test's suffix, so names must be unique and hold only
// characters googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Protocols, OutputListingTest,
                         ::testing::Values(ListingCase{"WlOutput4WithXdgOutput", 4, true},
                                           ListingCase{"NamesFromXdgOutput", 3, true},
                                           ListingCase{"WlOutput4Alone", 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same dimming and temperature give the same tables as on X11.
TEST_F(WlrGammaDisplayServerTest, EveryOutputGetsTheReferenceTablesInASealedFile)
{
    // The short specs leave the remaining fields at their defaults; the check below counts on 256
    // entries per channel.
    start({{"DP-1"}, {"DP-2", 1920}});
    struct Setting {
        int kelvin;
        float dimming;
    };
    // Both outputs go through the settings in turn, so from the second setting on each table has
    // to replace one already held.
    for (const Setting s : {Setting{6500, 0.0f}, Setting{6600, 0.0f}, Setting{4600, 0.3f},
                            Setting{2700, 0.7f}, Setting{1900, 1.0f}}) {
        for (const char* output : {"DP-1", "DP-2"}) {
            ASSERT_EQ(install(output, s.kelvin, s.dimming), status::success);
            const auto table = lastTable(output);
            ASSERT_TRUE(table) << output;
            // The protocol passes a table as a file descriptor, and the seal keeps the file as it
            // was when handed over.
            EXPECT_TRUE(table->sealed) << output;
            EXPECT_TRUE(rampsMatch(rampOf(*table), expectedRamp(s.kelvin, s.dimming, 1.0f, 256), 0))
                << output << " at " << s.kelvin << " K, dimming " << s.dimming;
        }
    }
    EXPECT_EQ(compositor->protocolErrors(), std::vector<std::string>{});
}

TEST_F(WlrGammaDisplayServerTest, TablesAreResampledToEachOutputsGammaSize)
{
    // The last field is the gamma size. Size 1 is the edge case: a position worked out as i /
    // (size - 1) would divide by zero there.
    start({{"DP-1", 0, 0, 800, 600, 1}, {"DP-2", 800, 0, 800, 600, 256}, {"DP-3", 1600, 0, 800, 600, 4096}});
    for (const auto& [output, size] : {std::pair{"DP-1", 1u}, {"DP-2", 256u}, {"DP-3", 4096u}}) {
        ASSERT_EQ(install(output, 3400, 0.5f), status::success) << output;
        const auto table = lastTable(output);
        ASSERT_TRUE(table) << output;
        EXPECT_EQ(table->size, size);
        EXPECT_TRUE(rampsMatch(rampOf(*table), expectedRamp(3400, 0.5f, 1.0f, size), 0)) << output;
    }
    EXPECT_EQ(compositor->protocolErrors(), std::vector<std::string>{});
}

// Outputs whose gamma cannot be set are skipped with one line each; the others go on.
TEST_F(WlrGammaDisplayServerTest, AnOutputWithoutGammaOrRefusingItIsSaidOnceAndSkipped)
{
    // Capture begins before start() because the server may already write its messages while it is
    // being built.
    testing::internal::CaptureStderr();
    // A gamma size of 0 leaves HEADLESS-1 without tables, and the trailing true makes the
    // compositor refuse control of DP-3. DP-1 is the ordinary output that must keep working beside
    // them.
    start({{"DP-1"}, {"HEADLESS-1", 1920, 0, 1920, 1080, 0}, {"DP-3", 3840, 0, 1920, 1080, 256, true}});
    // Nine installs in three rounds must still give two lines in all, while DP-1 collects three
    // tables. The statuses differ on purpose: unsupported where there is no gamma, failure where
    // control was refused.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(install("HEADLESS-1", 4000, 0.2f), status::unsupported);
        EXPECT_EQ(install("DP-3", 4000, 0.2f), status::failure);
        EXPECT_EQ(install("DP-1", 4000, 0.2f), status::success);
    }
    settle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(said, "\n"), 2u) << said;
    EXPECT_EQ(count(said, "\"HEADLESS-1\" has no gamma tables"), 1u) << said;
    EXPECT_EQ(count(said, "\"DP-3\" refused gamma control"), 1u) << said;
    EXPECT_NE(said.find("night-light"), std::string::npos) << said;
    EXPECT_EQ(compositor->tablesFor("DP-1").size(), 3u);
    EXPECT_TRUE(compositor->tablesFor("HEADLESS-1").empty());
    EXPECT_TRUE(compositor->tablesFor("DP-3").empty());
}

// A batch: every output's status in order, each failure on its own output, the tables on the
// others.
TEST_F(WlrGammaDisplayServerTest, ABatchSaysEachOutputsStatusAndInstallsTheOthers)
{
    testing::internal::CaptureStderr();
    start({{"DP-1"},
           {"HEADLESS-1", 1920, 0, 1920, 1080, 0},
           {"DP-3", 3840, 0, 1920, 1080, 256, true},
           {"DP-4", 5760}});
    const ChannelTables t = makeTransferTables(3400, 0.3f, 1.0f);
    std::vector<DisplayServer::DisplayTables> batch;
    for (const char* output : {"DP-1", "HEADLESS-1", "DP-3", "DP-4"})
        batch.push_back({idOf(output), t.red, t.green, t.blue});
    batch.push_back({987654, t.red, t.green, t.blue});
    EXPECT_EQ(displays->installTables(batch),
              (std::vector<int>{status::success, status::unsupported, status::failure, status::success,
                                status::noSuchDisplay}));
    settle();
    (void)testing::internal::GetCapturedStderr();
    for (const char* output : {"DP-1", "DP-4"}) {
        const auto table = lastTable(output);
        ASSERT_TRUE(table) << output;
        EXPECT_TRUE(rampsMatch(rampOf(*table), expectedRamp(3400, 0.3f, 1.0f, 256), 0)) << output;
    }
    EXPECT_TRUE(compositor->tablesFor("HEADLESS-1").empty());
    EXPECT_TRUE(compositor->tablesFor("DP-3").empty());
}

// A night-light tool that holds an output's gamma first: Quilo's control fails there.
TEST_F(WlrGammaDisplayServerTest, AnotherClientHoldingTheGammaMakesThatOutputFail)
{
    // start() does not fit here: the other client has to connect and claim its controls before
    // Quilo's connection exists.
    startCompositor();
    compositor->addOutput({"DP-1"});
    compositor->addOutput({"DP-2", 1920});
    // The rival has its own loop, connection and outputs, so the compositor sees a separate
    // client. It stays in scope to the end of the test and so keeps its controls.
    VirtualRunLoop otherLoop;
    WaylandConnection other(otherLoop, compositor->socketName());
    WaylandOutputs otherOutputs(other, otherLoop);
    WlrGammaDisplayServer nightLight(other, otherOutputs, otherLoop);
    // No table has been installed yet, so a live control here shows that building the server is
    // enough to claim an output.
    ASSERT_EQ(compositor->liveGammaControls("DP-1"), 1);

    testing::internal::CaptureStderr();
    connect();
    displays = std::make_unique<WlrGammaDisplayServer>(*connection, *outputs, loop);
    EXPECT_EQ(install("DP-1", 4000, 0.0f), status::failure);
    EXPECT_EQ(install("DP-2", 4000, 0.0f), status::failure);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(said, "refused gamma control"), 2u) << said;
}

TEST_F(WlrGammaDisplayServerTest, HotPlugIsOneReportAndAGoneOutputIsNoDisplay)
{
    start({{"DP-1"}});
    compositor->addOutput({"DP-2", 1920, 0, 1280, 720});
    settle();
    // An output is announced through several events, yet they must add up to a single report.
    EXPECT_EQ(reports, 1);
    // Kept past the removal below, where it serves as the id of a display that is gone.
    const DisplayId added = idOf("DP-2");
    ASSERT_NE(added, 0u);
    EXPECT_EQ(displays->activeDisplays().size(), 2u);
    EXPECT_EQ(displays->bounds(added), (Rect{1920, 0, 1280, 720}));
    EXPECT_EQ(install("DP-2", 5000, 0.1f), status::success) << "a new output takes tables at once";
    EXPECT_TRUE(rampsMatch(rampOf(*lastTable("DP-2")), expectedRamp(5000, 0.1f, 1.0f, 256), 0));

    compositor->removeOutput("DP-2");
    settle();
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(displays->activeDisplays(), (std::vector<DisplayId>{idOf("DP-1")}));
    // install() would look the name up afresh, so the tables are made here and passed with the old
    // id.
    const ChannelTables t = makeTransferTables(5000, 0.1f, 1.0f);
    EXPECT_EQ(displays->setTransferTables(added, t.red, t.green, t.blue), status::noSuchDisplay);

    // The same connector back again is a new display with working gamma.
    compositor->addOutput({"DP-2", 1920, 0, 1280, 720});
    settle();
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(install("DP-2", 5000, 0.1f), status::success);
}

// The compositor restores an output's ramps when its gamma control goes: that is the restore,
// and a later install makes a new control.
TEST_F(WlrGammaDisplayServerTest, RestoringDestroysTheControlsAndALaterInstallMakesNewOnes)
{
    start({{"DP-1"}, {"DP-2", 1920}});
    ASSERT_EQ(install("DP-1", 3000, 0.5f), status::success);
    settle();
    displays->restoreCalibration();
    settle();
    EXPECT_EQ(compositor->liveGammaControls("DP-1"), 0);
    EXPECT_EQ(compositor->destroyedGammaControls("DP-1"), 1);
    // DP-2 was never given a table, yet its control goes too: the restore covers claimed outputs,
    // not just changed ones.
    EXPECT_EQ(compositor->destroyedGammaControls("DP-2"), 1);

    ASSERT_EQ(install("DP-1", 6500, 0.3f), status::success);
    EXPECT_TRUE(rampsMatch(rampOf(*lastTable("DP-1")), expectedRamp(6500, 0.3f, 1.0f, 256), 0));
    // lastTable() has settled by now, so the compositor has seen the new control.
    EXPECT_EQ(compositor->liveGammaControls("DP-1"), 1);
}

TEST_F(WlrGammaDisplayServerTest, ClosingTheConnectionHandsEveryOutputBack)
{
    start({{"DP-1"}, {"DP-2", 1920}});
    ASSERT_EQ(install("DP-1", 3000, 0.5f), status::success);
    ASSERT_EQ(install("DP-2", 3000, 0.5f), status::success);
    settle();
    // The server goes first because it was built on the outputs and the connection, which follow
    // in that order.
    displays.reset();
    outputs.reset();
    connection.reset();
    // The client side is gone, so the test waits for the compositor to notice the disconnect.
    EXPECT_TRUE(TestCompositor::waitUntil([this] {
        return compositor->destroyedGammaControls("DP-1") == 1 &&
               compositor->destroyedGammaControls("DP-2") == 1;
    }));
}

TEST_F(WlrGammaDisplayServerTest, ACompositorWithoutGammaControlIsSaidOnce)
{
    testing::internal::CaptureStderr();
    TestCompositor::Options options;
    // Withholds the gamma protocol as a whole, unlike a single output without tables; the server
    // must still come up and list its outputs.
    options.gammaControl = false;
    start(options, {{"DP-1"}});
    EXPECT_EQ(install("DP-1", 4000, 0.2f), status::unsupported);
    // Repeated to show that the message is not written again with each attempt.
    EXPECT_EQ(install("DP-1", 4000, 0.2f), status::unsupported);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(said, "\n"), 1u) << said;
    EXPECT_NE(said.find("wlr-gamma-control"), std::string::npos) << said;
    EXPECT_EQ(displays->activeDisplays().size(), 1u) << "the outputs are still listed";
}

TEST_F(WlrGammaDisplayServerTest, TheCompositorGoingAwayIsReportedOnceAndNothingCrashes)
{
    start({{"DP-1"}});
    int lost = 0;
    Subscription loss = connection->onConnectionLost([&lost] { ++lost; });
    compositor->stop();
    // The mixed dispatching and settling gives the loss several chances to be noticed; it must
    // still be reported once.
    connection->dispatchPending();
    settle();
    connection->dispatchPending();
    loop.runPosted();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(connection->isLost());
    EXPECT_EQ(install("DP-1", 4000, 0.2f), status::failure);
    // There is no result to check: getting past this call on a dead connection is the test.
    displays->restoreCalibration();
    EXPECT_FALSE(connection->roundtrip());
}

TEST_F(WlrGammaDisplayServerTest, MalformedTablesAreRefusedBeforeTheCompositorSeesThem)
{
    start({{"DP-1"}});
    // Two entries are the shortest table accepted here. The first call mixes lengths of 2 and 3,
    // the second is too short with 1.
    const std::vector<float> two{0.0f, 1.0f}, three{0.0f, 0.5f, 1.0f}, one{0.5f};
    const DisplayId id = idOf("DP-1");
    EXPECT_EQ(displays->setTransferTables(id, two, three, two), status::invalidArgument);
    EXPECT_EQ(displays->setTransferTables(id, one, one, one), status::invalidArgument);
    EXPECT_EQ(displays->setTransferTables(id, two, two, two), status::success);
    settle();
    // One table for three calls: the two refused ones sent nothing.
    EXPECT_EQ(compositor->tablesFor("DP-1").size(), 1u);
}

} // namespace
} // namespace quilo::test
