// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WlrGammaDisplayServer.h"

#include "platform/common/GammaRamp.h"
#include "platform/common/OutputClassifier.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandOutputs.h"

#include <wayland-client.h>
#include <wlr-gamma-control-unstable-v1-client-protocol.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>

namespace quilo {
namespace {

void gammaSize(void* data, zwlr_gamma_control_v1*, uint32_t size)
{
    static_cast<WlrGammaDisplayServer::Control*>(data)->size = size;
}

void failed(void* data, zwlr_gamma_control_v1*)
{
    auto* control = static_cast<WlrGammaDisplayServer::Control*>(data);
    control->owner->controlFailed(*control);
}

constexpr zwlr_gamma_control_v1_listener controlListener{gammaSize, failed};

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

// The ramp as the protocol wants it: a file holding the red, green and blue tables one after
// the other, sealed so that the compositor can trust its size and contents. -1 on failure.
int rampFile(const GammaRamp& ramp)
{
    const int fd = ::memfd_create("quilo-gamma", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    const std::size_t bytes = ramp.size() * sizeof(std::uint16_t);
    const bool written = writeAll(fd, ramp.red.data(), bytes) && writeAll(fd, ramp.green.data(), bytes) &&
                         writeAll(fd, ramp.blue.data(), bytes);
    // Some compositors read from the file's offset rather than from its start.
    if (!written || ::lseek(fd, 0, SEEK_SET) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

WlrGammaDisplayServer::WlrGammaDisplayServer(WaylandConnection& connection, WaylandOutputs& outputs, RunLoop&)
    : m_connection(connection), m_outputs(outputs)
{
    if (const auto* global = connection.find(zwlr_gamma_control_manager_v1_interface.name))
        m_manager = static_cast<zwlr_gamma_control_manager_v1*>(
            connection.bind(*global, &zwlr_gamma_control_manager_v1_interface, 1));
    if (!m_manager)
        std::fprintf(stderr,
                     "quilo: this compositor offers no gamma control (wlr-gamma-control-unstable-v1); "
                     "the screens are not dimmed or warmed in software\n");
    m_added = outputs.onOutputAdded([this](const WaylandOutput& output) { createControl(output); });
    m_removed = outputs.onOutputRemoved([this](const WaylandOutput& output) { destroyControl(output.id); });
    for (const WaylandOutput* output : outputs.ready())
        createControl(*output);
    // The gamma sizes, so that the first install needs no round trip.
    connection.roundtrip();
}

WlrGammaDisplayServer::~WlrGammaDisplayServer()
{
    restoreCalibration();
    if (m_manager)
        zwlr_gamma_control_manager_v1_destroy(m_manager);
    m_connection.flush();
}

std::vector<DisplayId> WlrGammaDisplayServer::activeDisplays() const
{
    std::vector<DisplayId> ids;
    for (const WaylandOutput* output : m_outputs.ready())
        ids.push_back(output->id);
    return ids;
}

Rect WlrGammaDisplayServer::bounds(DisplayId id) const
{
    const auto* output = m_outputs.find(id);
    return output ? output->bounds : Rect{};
}

bool WlrGammaDisplayServer::isMain(DisplayId id) const
{
    // Wayland has no primary output: the first one is where desktops put their panel.
    const auto ready = m_outputs.ready();
    return !ready.empty() && ready.front()->id == id;
}

bool WlrGammaDisplayServer::isBuiltIn(DisplayId id) const
{
    const auto* output = m_outputs.find(id);
    return output && isBuiltInOutputName(output->name);
}

std::optional<DisplayMode> WlrGammaDisplayServer::currentMode(DisplayId id) const
{
    const auto* output = m_outputs.find(id);
    return output ? output->mode : std::nullopt;
}

int WlrGammaDisplayServer::setTransferTables(DisplayId id, std::span<const float> red,
                                             std::span<const float> green, std::span<const float> blue)
{
    const int queued = queueTables(id, red, green, blue);
    if (queued != status::success)
        return queued;
    m_connection.flush();
    return m_connection.isUsable() ? status::success : status::failure;
}

std::vector<int> WlrGammaDisplayServer::installTables(std::span<const DisplayTables> installs)
{
    // Every output's request goes into the socket's buffer first, then out in one write.
    std::vector<int> results;
    results.reserve(installs.size());
    for (const DisplayTables& install : installs)
        results.push_back(queueTables(install.id, install.red, install.green, install.blue));
    if (std::ranges::find(results, status::success) == results.end())
        return results;
    m_connection.flush();
    if (!m_connection.isUsable())
        std::ranges::replace(results, status::success, status::failure);
    return results;
}

int WlrGammaDisplayServer::queueTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                                       std::span<const float> blue)
{
    if (red.size() != green.size() || red.size() != blue.size() || red.size() < 2)
        return status::invalidArgument;
    if (!m_connection.isUsable())
        return status::failure;
    const WaylandOutput* output = m_outputs.find(id);
    if (!output)
        return status::noSuchDisplay;
    if (!m_manager)
        return status::unsupported;
    Control* control = controlFor(*output);
    if (!control)
        return status::noSuchDisplay; // it went while we asked for its gamma size
    if (control->failed)
        return status::failure;
    if (*control->size == 0) {
        sayOnce(m_saidNoTables, control->outputName,
                "quilo: output \"" + control->outputName +
                    "\" has no gamma tables (gamma size 0); that screen is not dimmed or warmed");
        return status::unsupported;
    }
    const int fd = rampFile(makeGammaRamp(red, green, blue, *control->size));
    if (fd < 0)
        return status::failure;
    zwlr_gamma_control_v1_set_gamma(control->proxy, fd);
    ::close(fd);
    return status::success;
}

void WlrGammaDisplayServer::restoreCalibration()
{
    // The compositor puts an output's own ramps back when its gamma control is destroyed.
    for (auto& [id, control] : m_controls)
        zwlr_gamma_control_v1_destroy(control->proxy);
    m_controls.clear();
    m_connection.flush();
}

Subscription WlrGammaDisplayServer::onScreenParametersChanged(std::function<void()> observer)
{
    return m_outputs.onChanged(std::move(observer));
}

void WlrGammaDisplayServer::controlFailed(Control& control)
{
    control.failed = true;
    sayOnce(
        m_saidFailed, control.outputName,
        "quilo: output \"" + control.outputName +
            "\" refused gamma control: most likely another program (a night-light tool such as gammastep, "
            "wlsunset or redshift) holds it, or the output has no gamma tables; that screen is not dimmed or "
            "warmed");
}

WlrGammaDisplayServer::Control* WlrGammaDisplayServer::controlFor(const WaylandOutput& output)
{
    const DisplayId id = output.id;
    if (!m_controls.contains(id))
        createControl(output);
    if (!m_controls.at(id)->size && !m_controls.at(id)->failed) {
        // A control made just now (after a restore): its size is one round trip away, which
        // may also bring the output's removal.
        m_connection.roundtrip();
        if (!m_outputs.find(id) || !m_controls.contains(id))
            return nullptr;
    }
    Control* control = m_controls.at(id).get();
    if (!control->size && !control->failed)
        control->failed = true; // a compositor that never sends the size cannot take tables
    return control;
}

void WlrGammaDisplayServer::createControl(const WaylandOutput& output)
{
    if (!m_manager || m_controls.contains(output.id))
        return;
    auto control = std::make_unique<Control>();
    control->owner = this;
    control->outputName = output.name;
    control->proxy = zwlr_gamma_control_manager_v1_get_gamma_control(m_manager, output.proxy);
    zwlr_gamma_control_v1_add_listener(control->proxy, &controlListener, control.get());
    m_controls.emplace(output.id, std::move(control));
    m_connection.flush();
}

void WlrGammaDisplayServer::destroyControl(DisplayId id)
{
    const auto it = m_controls.find(id);
    if (it == m_controls.end())
        return;
    zwlr_gamma_control_v1_destroy(it->second->proxy);
    m_controls.erase(it);
}

void WlrGammaDisplayServer::sayOnce(std::set<std::string>& said, const std::string& outputName,
                                    const std::string& line)
{
    if (said.insert(outputName).second)
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace quilo
