// SPDX-License-Identifier: GPL-3.0-or-later
// The test compositor speaks the protocols as wlroots compositors do: the example clients that
// ship with wlroots (libwlroots-examples) talk to it and see what it was told to show.
#include "support/wayland/TestCompositor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quilo::test {
namespace {

const std::string examples = "/usr/lib/wlroots";

class WlrootsExamplesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(examples + "/gamma-control") ||
            !std::filesystem::exists(examples + "/foreign-toplevel"))
            GTEST_SKIP() << "the wlroots example clients are not installed (libwlroots-examples)";
        ASSERT_TRUE(compositor.isRunning());
        compositor.addOutput({"DP-1", 0, 0, 800, 600, 256});
        compositor.addOutput({"DP-2", 800, 0, 800, 600, 1024});
        ::setenv("WAYLAND_DISPLAY", compositor.socketName().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("WAYLAND_DISPLAY"); }

    TestCompositor compositor;
};

TEST_F(WlrootsExamplesTest, GammaControlSetsATableOfEachOutputsSizeAndTheCompositorRestoresOnExit)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl((examples + "/gamma-control").c_str(), "gamma-control", "-b", "0.5",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const bool received = TestCompositor::waitUntil([this] { return compositor.tables().size() >= 2; });
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(received) << "gamma-control set no table on both outputs";

    for (const auto& [output, size] : {std::pair{"DP-1", 256u}, std::pair{"DP-2", 1024u}}) {
        const auto tables = compositor.tablesFor(output);
        ASSERT_EQ(tables.size(), 1u) << output;
        EXPECT_EQ(tables[0].size, size);
        ASSERT_EQ(tables[0].red.size(), size) << output;
        EXPECT_EQ(tables[0].red.front(), 0) << output;
        EXPECT_EQ(tables[0].red.back(), 32767) << output << ": half brightness at the top";
    }
    EXPECT_TRUE(TestCompositor::waitUntil([this] {
        return compositor.destroyedGammaControls("DP-1") == 1 &&
               compositor.destroyedGammaControls("DP-2") == 1;
    })) << "the client's end did not free its gamma controls";
    EXPECT_EQ(compositor.protocolErrors(), std::vector<std::string>{});
}

TEST_F(WlrootsExamplesTest, ForeignToplevelListsTheScriptedToplevels)
{
    const int zoom = compositor.addToplevel("us.zoom.Zoom", "Meeting");
    const int video = compositor.addToplevel("mpv", "film");
    compositor.activate(zoom);
    compositor.setFullscreen(video, true, "DP-2");

    FILE* pipe = ::popen((examples + "/foreign-toplevel 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), int(buffer.size()), pipe))
        listing += buffer.data();
    ::pclose(pipe);

    EXPECT_NE(listing.find("title=Meeting app_id=us.zoom.Zoom"), std::string::npos) << listing;
    EXPECT_NE(listing.find("title=film app_id=mpv"), std::string::npos) << listing;
    const auto zoomLine = listing.substr(listing.find("app_id=us.zoom.Zoom"));
    EXPECT_NE(zoomLine.substr(0, zoomLine.find('\n')).find(" active"), std::string::npos) << listing;
    const auto videoLine = listing.substr(listing.find("app_id=mpv"));
    EXPECT_NE(videoLine.substr(0, videoLine.find('\n')).find("fullscreen"), std::string::npos) << listing;
}

} // namespace
} // namespace quilo::test
