// SPDX-License-Identifier: GPL-3.0-or-later
#include "MutterRestore.h"

#include <systemd/sd-bus.h>

#include <cstdint>

namespace quilo {

namespace {

constexpr const char* service = "org.gnome.Mutter.DisplayConfig";
constexpr const char* path = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* interface = "org.gnome.Mutter.DisplayConfig";
constexpr std::uint64_t timeoutUs = 2'000'000; // a Mutter that hangs does not keep the guardian

sd_bus* connect(const std::string& address)
{
    sd_bus* bus = nullptr;
    if (address.empty())
        return sd_bus_open_user(&bus) >= 0 ? bus : nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

// The size of the CRTC's present gamma tables; 0 when Mutter does not tell.
std::size_t gammaSize(sd_bus* bus, std::uint32_t serial, std::uint32_t crtc)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::size_t entries = 0;
    if (sd_bus_call_method(bus, service, path, interface, "GetCrtcGamma", &error, &reply, "uu", serial,
                           crtc) >= 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (sd_bus_message_read_array(reply, 'q', &data, &bytes) >= 0)
            entries = bytes / sizeof(std::uint16_t);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return entries;
}

void setGamma(sd_bus* bus, std::uint32_t serial, std::uint32_t crtc, const GammaRamp& ramp)
{
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, service, path, interface, "SetCrtcGamma") < 0)
        return;
    const std::size_t bytes = ramp.size() * sizeof(std::uint16_t);
    if (sd_bus_message_append(call, "uu", serial, crtc) >= 0 &&
        sd_bus_message_append_array(call, 'q', ramp.red.data(), bytes) >= 0 &&
        sd_bus_message_append_array(call, 'q', ramp.green.data(), bytes) >= 0 &&
        sd_bus_message_append_array(call, 'q', ramp.blue.data(), bytes) >= 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_call(bus, call, timeoutUs, &error, nullptr);
        sd_bus_error_free(&error);
    }
    sd_bus_message_unref(call);
}

} // namespace

bool restoreThroughMutter(const std::string& busAddress, const CrtcRamps& ramps)
{
    sd_bus* bus = connect(busAddress);
    if (!bus)
        return false;
    sd_bus_set_method_call_timeout(bus, timeoutUs);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::uint32_t serial = 0;
    const bool answered =
        sd_bus_call_method(bus, service, path, interface, "GetResources", &error, &reply, "") >= 0 &&
        sd_bus_message_read(reply, "u", &serial) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (answered) {
        for (const auto& [crtc, ramp] : ramps) {
            if (ramp.size() > 0 && gammaSize(bus, serial, crtc) == ramp.size())
                setGamma(bus, serial, crtc, ramp);
        }
    }
    sd_bus_flush_close_unref(bus);
    return answered;
}

} // namespace quilo
