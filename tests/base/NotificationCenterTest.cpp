// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilo {
namespace {

TEST(NotificationCenter, DeliversSynchronouslyToObserversOfThatNameOnly)
{
    NotificationCenter center;
    std::vector<std::string> log;
    auto a = center.addObserver("QuiloBreakDidStart",
                                [&](const Notification& n) { log.push_back("a " + n.name); });
    auto b =
        center.addObserver("QuiloBreakDidEnd", [&](const Notification& n) { log.push_back("b " + n.name); });
    auto c = center.addObserver("QuiloBreakDidStart", [&](const Notification& n) {
        log.push_back("c " + std::any_cast<std::string>(n.userInfo));
    });

    center.post("QuiloBreakDidStart", std::string("info"));
    EXPECT_EQ(log, (std::vector<std::string>{"a QuiloBreakDidStart", "c info"}));
    center.post("nobody listens");
}

TEST(NotificationCenter, DroppedTokenRemovesTheObserverEvenDuringDelivery)
{
    NotificationCenter center;
    int calls = 0;
    Subscription later;
    auto first = center.addObserver("n", [&](const Notification&) {
        ++calls;
        later.cancel();
    });
    later = center.addObserver("n", [&](const Notification&) { ++calls; });
    center.post("n");
    first.cancel();
    center.post("n");
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace quilo
