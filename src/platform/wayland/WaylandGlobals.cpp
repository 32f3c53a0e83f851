// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandGlobals.h"

#include <wayland-client.h>

namespace quilo {
namespace {

void announce(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t)
{
    static_cast<std::vector<std::string>*>(data)->emplace_back(interface);
}

void withdraw(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener listener{announce, withdraw};

} // namespace

std::optional<std::vector<std::string>> listWaylandGlobals()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    std::vector<std::string> globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return std::nullopt;
    return globals;
}

} // namespace quilo
