// SPDX-License-Identifier: GPL-3.0-or-later
// Keys pressed anywhere in the session reach the tap with the services' codes, and still reach
// the focused window: the tap listens, it never grabs.
// Google Test first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/X11KeyTap.h"

#include "base/VirtualRunLoop.h"
#include "platform/x11/TestClient.h"
#include "platform/x11/XTestFixture.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>
#include <vector>

namespace quilo {
namespace {

using test::TestClient;
using test::XTestFixture;

struct KeySymCase {
    unsigned long keySym;
    unsigned int x11KeyCode;
    int expected;
};

class X11KeyCodeTest : public testing::TestWithParam<KeySymCase> {};

TEST_P(X11KeyCodeTest, TranslatesTheKeySymbol)
{
    const auto& c = GetParam();
    EXPECT_EQ(X11KeyTap::keyCodeFor(c.keySym, c.x11KeyCode), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, X11KeyCodeTest,
                         testing::Values(KeySymCase{XF86XK_MonBrightnessUp, 233, keyCode::brightnessUp},
                                         KeySymCase{XF86XK_MonBrightnessDown, 232, keyCode::brightnessDown},
                                         KeySymCase{XK_space, 65, keyCode::space},
                                         // Other keys: a code that is none of the above, also for the X key
                                         // codes that equal them.
                                         KeySymCase{XK_a, 38, X11KeyTap::otherKeyBase + 38},
                                         KeySymCase{XK_KP_Add, 49, X11KeyTap::otherKeyBase + 49},
                                         KeySymCase{XK_F1, 145, X11KeyTap::otherKeyBase + 145},
                                         KeySymCase{XF86XK_KbdBrightnessUp, 238,
                                                    X11KeyTap::otherKeyBase + 238},
                                         KeySymCase{NoSymbol, 144, X11KeyTap::otherKeyBase + 144}));

class X11KeyTapTest : public XTestFixture {
protected:
    // The focused window of another application, listening to its keys.
    ::Window focusedWindow()
    {
        const ::Window window = client->createWindow(
            {.instance = "keys", .windowClass = "Keys", .eventMask = KeyPressMask | StructureNotifyMask});
        EXPECT_TRUE(client->waitUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(client->display(), window, &a) && a.map_state == IsViewable;
        }));
        XSetInputFocus(client->display(), window, RevertToPointerRoot, CurrentTime);
        XSync(client->display(), False);
        return window;
    }

    // The key carrying `keySym`. The server's built-in keymap may have no brightness keys (its
    // default model is no laptop), so a free key code is given the symbol, as a laptop
    // keyboard's layout would.
    KeyCode keyCodeOf(unsigned long keySym)
    {
        if (auto found = m_installed.find(keySym); found != m_installed.end())
            return found->second;
        if (KeyCode key = XKeysymToKeycode(client->display(), keySym))
            return key;
        int minKey = 0;
        int maxKey = 0;
        XDisplayKeycodes(client->display(), &minKey, &maxKey);
        int perKey = 0;
        KeySym* map = XGetKeyboardMapping(client->display(), static_cast<KeyCode>(minKey),
                                          maxKey - minKey + 1, &perKey);
        KeyCode free = 0;
        for (int k = maxKey; k >= minKey && !free; --k) {
            bool empty = true;
            for (int i = 0; i < perKey; ++i)
                empty = empty && map[(k - minKey) * perKey + i] == NoSymbol;
            bool taken = false;
            for (const auto& [sym, key] : m_installed)
                taken = taken || key == k;
            if (empty && !taken)
                free = static_cast<KeyCode>(k);
        }
        XFree(map);
        EXPECT_NE(free, 0) << "no free key code for the symbol";
        std::vector<KeySym> symbols(static_cast<std::size_t>(perKey), NoSymbol);
        symbols[0] = keySym;
        XChangeKeyboardMapping(client->display(), free, perKey, symbols.data(), 1);
        XSync(client->display(), False);
        m_installed[keySym] = free;
        return free;
    }

    void press(KeyCode key)
    {
        XTestFakeKeyEvent(client->display(), key, True, CurrentTime);
        XTestFakeKeyEvent(client->display(), key, False, CurrentTime);
        XSync(client->display(), False);
    }

    // Key codes of the KeyPress events the client's window got so far.
    std::vector<unsigned int> windowKeyPresses(::Window window)
    {
        XEvent event;
        while (XCheckWindowEvent(client->display(), window, KeyPressMask, &event))
            m_keyPresses.push_back(event.xkey.keycode);
        return m_keyPresses;
    }

private:
    std::vector<unsigned int> m_keyPresses;
    std::map<unsigned long, KeyCode> m_installed;
};

TEST_F(X11KeyTapTest, EveryKeyReachesTheTapAndStillReachesTheFocusedWindow)
{
    const ::Window window = focusedWindow();
    X11KeyTap keyTap(*connection, loop);
    std::vector<int> tapped;
    auto tap = keyTap.createKeyDownTap([&](const KeyEvent& e) { tapped.push_back(e.keyCode); });
    ASSERT_TRUE(tap.has_value());

    const std::vector<KeyCode> keys{keyCodeOf(XF86XK_MonBrightnessUp), keyCodeOf(XF86XK_MonBrightnessDown),
                                    keyCodeOf(XK_space), keyCodeOf(XK_a)};
    for (auto key : keys)
        ASSERT_NE(key, 0) << "the server's keymap has the key";
    for (auto key : keys)
        press(key);

    ASSERT_TRUE(pumpUntil([&] {
        return tapped.size() >= keys.size() && windowKeyPresses(window).size() >= keys.size();
    })) << "tap saw "
        << tapped.size() << ", window saw " << windowKeyPresses(window).size();
    const std::vector<int> expected{keyCode::brightnessUp, keyCode::brightnessDown, keyCode::space,
                                    X11KeyTap::otherKeyBase + keys[3]};
    EXPECT_EQ(tapped, expected) << "one report per key-down, none for the releases";
    EXPECT_EQ(windowKeyPresses(window), std::vector<unsigned int>(keys.begin(), keys.end()))
        << "every key, the brightness keys included, still reaches the focused window";
}

TEST_F(X11KeyTapTest, ReportsComeOnTheRunLoopAndStopWithTheirSubscription)
{
    X11KeyTap keyTap(*connection, loop);
    std::vector<int> first;
    std::vector<int> second;
    auto tap1 = keyTap.createKeyDownTap([&](const KeyEvent& e) { first.push_back(e.keyCode); });
    auto tap2 = keyTap.createKeyDownTap([&](const KeyEvent& e) { second.push_back(e.keyCode); });
    ASSERT_TRUE(tap1 && tap2);

    press(keyCodeOf(XF86XK_MonBrightnessUp));
    // The press is read from the server and queued, but not delivered before the loop runs.
    ASSERT_TRUE(connection->sync());
    EXPECT_TRUE(first.empty());
    tap1.reset();
    loop.runPosted();
    EXPECT_TRUE(first.empty()) << "a report already queued is dropped with its subscription";
    EXPECT_EQ(second, std::vector<int>{keyCode::brightnessUp});

    press(keyCodeOf(XF86XK_MonBrightnessDown));
    ASSERT_TRUE(pumpUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(second.back(), keyCode::brightnessDown);
    EXPECT_TRUE(first.empty());

    // The last tap gone, a new one still works.
    tap2.reset();
    std::vector<int> third;
    auto tap3 = keyTap.createKeyDownTap([&](const KeyEvent& e) { third.push_back(e.keyCode); });
    ASSERT_TRUE(tap3);
    press(keyCodeOf(XK_space));
    ASSERT_TRUE(pumpUntil([&] { return !third.empty(); }));
    EXPECT_EQ(third, std::vector<int>{keyCode::space});
    EXPECT_EQ(second.size(), 2u);
}

// A layout switch or xmodmap changes which symbol a key carries; a key code table read once at
// start would keep reporting the old meaning.
TEST_F(X11KeyTapTest, FollowsKeyboardMappingChanges)
{
    X11KeyTap keyTap(*connection, loop);
    std::vector<int> tapped;
    auto tap = keyTap.createKeyDownTap([&](const KeyEvent& e) { tapped.push_back(e.keyCode); });
    ASSERT_TRUE(tap);

    const KeyCode key = keyCodeOf(XK_a);
    press(key);
    ASSERT_TRUE(pumpUntil([&] { return tapped.size() == 1; }));
    EXPECT_EQ(tapped.back(), X11KeyTap::otherKeyBase + key);

    int perKey = 0;
    KeySym* old = XGetKeyboardMapping(client->display(), key, 1, &perKey);
    ASSERT_NE(old, nullptr);
    std::vector<KeySym> remapped(static_cast<std::size_t>(perKey), NoSymbol);
    remapped[0] = XF86XK_MonBrightnessUp;
    XChangeKeyboardMapping(client->display(), key, perKey, remapped.data(), 1);
    XSync(client->display(), False);
    press(key);
    ASSERT_TRUE(pumpUntil([&] { return tapped.size() == 2; }));
    EXPECT_EQ(tapped.back(), keyCode::brightnessUp);

    XChangeKeyboardMapping(client->display(), key, perKey, old, 1);
    XFree(old);
    XSync(client->display(), False);
    press(key);
    ASSERT_TRUE(pumpUntil([&] { return tapped.size() == 3; }));
    EXPECT_EQ(tapped.back(), X11KeyTap::otherKeyBase + key);
}

TEST(X11KeyTapWithoutServer, CannotBeCreatedWithoutAnInputExtension)
{
    VirtualRunLoop loop;
    X11Connection connection(loop, ":4095");
    ASSERT_FALSE(connection.isUsable());
    X11KeyTap keyTap(connection, loop);
    EXPECT_FALSE(keyTap.createKeyDownTap([](const KeyEvent&) {}).has_value());
}

} // namespace
} // namespace quilo
