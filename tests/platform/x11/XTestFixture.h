// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Google Test first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "base/VirtualRunLoop.h"
#include "platform/x11/TestClient.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XorgFixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <memory>

namespace quilo::test {

// A private Xorg with the backend's connection on a virtual run loop, and a second client that
// stands for the user: it has XTEST, so it can press keys as a person would.
class XTestFixture : public XorgFixture {
protected:
    void SetUp() override
    {
        XorgFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connection = std::make_unique<X11Connection>(loop, displayName());
        client = std::make_unique<TestClient>(displayName());
        ASSERT_TRUE(connection->isUsable());
        ASSERT_TRUE(client->isOpen());
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(client->display(), &event, &error, &major, &minor));
    }
    void TearDown() override
    {
        client.reset();
        connection.reset();
        XorgFixture::TearDown();
    }

    // Runs the backend's side (its connection and run loop) until `done`.
    bool pumpUntil(const std::function<bool()>& done)
    {
        return client->waitUntil([&] {
            connection->sync();
            loop.runPosted();
            return done();
        });
    }

    VirtualRunLoop loop;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<TestClient> client;
};

} // namespace quilo::test
