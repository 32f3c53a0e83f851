// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/VirtualRunLoop.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandOutputs.h"
#include "support/wayland/TestCompositor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quilo::test {

// A test compositor and one client connection to it, with the outputs listed. The client side
// runs on a virtual run loop: `settle` makes a round trip (which reads every event the
// compositor has sent) and then runs the work the backends posted.
class WaylandFixture : public ::testing::Test {
protected:
    void startCompositor(TestCompositor::Options options = {})
    {
        compositor = std::make_unique<TestCompositor>(options);
        ASSERT_TRUE(compositor->isRunning()) << "the test compositor could not open its socket";
    }
    void connect()
    {
        connection = std::make_unique<WaylandConnection>(loop, compositor->socketName());
        ASSERT_TRUE(connection->isUsable());
        outputs = std::make_unique<WaylandOutputs>(*connection, loop);
    }
    // Until the compositor's news has been taken in: a new global is bound in the first round
    // trip, the bound output describes itself in the second, its xdg-output in the third.
    void settle()
    {
        for (int trip = 0; trip < 3; ++trip)
            connection->roundtrip();
        loop.runPosted();
    }
    // The id of the listed output with this name; 0 when there is none.
    DisplayId idOf(const std::string& name) const
    {
        for (const WaylandOutput* output : outputs->ready()) {
            if (output->name == name)
                return output->id;
        }
        return 0;
    }

    VirtualRunLoop loop;
    std::unique_ptr<TestCompositor> compositor;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandOutputs> outputs;
};

} // namespace quilo::test
