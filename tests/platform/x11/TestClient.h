// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quilo::test {

// Another X client on the test server, standing in for the applications the backend watches:
// it makes windows with the properties real applications set, asks the window manager to
// activate them, and presses keys.
class TestClient {
public:
    explicit TestClient(const std::string& displayName);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    ::Window root() const { return DefaultRootWindow(m_display); }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    struct WindowSpec {
        std::string instance{};            // WM_CLASS instance; no WM_CLASS at all when both are empty
        std::string windowClass{};         // WM_CLASS class
        std::optional<std::string> name{}; // _NET_WM_NAME
        long pid = 0;                      // _NET_WM_PID; none when 0
        int width = 300;
        int height = 200;
        bool fullScreen = false; // asks for _NET_WM_STATE_FULLSCREEN before mapping
        bool desktop = false;    // _NET_WM_WINDOW_TYPE_DESKTOP
        long eventMask = 0;      // what this client listens to on the window
        bool mapped = true;      // false: created only, for `map` after more properties are set
    };
    // Creates and (unless told otherwise) maps the window; does not wait for the window manager.
    ::Window createWindow(const WindowSpec& spec);
    void map(::Window window);
    void setProperty(::Window window, const char* property, Atom type, int format, const void* data,
                     int items);
    // Asks the window manager to activate the window, as a pager would.
    void activate(::Window window);
    void destroy(::Window window);

    // Root window lists and values the window manager publishes.
    std::vector<::Window> windowList(const char* property) const;
    ::Window activeWindow() const;
    // The window is managed (listed in _NET_CLIENT_LIST) and viewable.
    bool isManaged(::Window window) const;

    // Polls `done` (after a round trip of this client) every few milliseconds for up to
    // `seconds`; true once it holds. The limit only ends a test that would otherwise hang.
    bool waitUntil(const std::function<bool()>& done, double seconds = 20);

private:
    Display* m_display = nullptr;
};

} // namespace quilo::test
