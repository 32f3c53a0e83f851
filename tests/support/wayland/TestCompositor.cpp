// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/wayland/TestCompositor.h"

#include <ext-idle-notify-v1-server-protocol.h>
#include <idle-server-protocol.h>

#include <wayland-server.h>
#include <wlr-foreign-toplevel-management-unstable-v1-server-protocol.h>
#include <wlr-gamma-control-unstable-v1-server-protocol.h>
#include <xdg-output-unstable-v1-server-protocol.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace quilo::test {

struct TestCompositor::State {
    struct Output;
    struct GammaControl {
        State* state = nullptr;
        Output* output = nullptr; // null once the output is gone
        wl_resource* resource = nullptr;
        bool holds = false; // this control owns the output's gamma
    };
    struct Output {
        State* state = nullptr;
        OutputSpec spec;
        wl_global* global = nullptr;
        bool removed = false;
        std::vector<wl_resource*> resources; // wl_output, one per bind
        int destroyedControls = 0;
    };
    struct IdleTimer {
        State* state = nullptr;
        wl_resource* resource = nullptr;
        wl_event_source* timer = nullptr;
        IdleNotification description;
    };
    struct Toplevel {
        int id = 0;
        std::string appId, title;
        bool activated = false;
        bool fullscreen = false;
        std::string fullscreenOutput;
        bool closed = false;
        std::vector<wl_resource*> handles;
    };

    Options options;
    wl_display* display = nullptr;
    std::string socket;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};

    mutable std::mutex mutex;
    std::condition_variable doneCommand;
    std::deque<std::function<void()>> commands;
    std::uint64_t commandsRun = 0;

    std::list<Output> outputs; // stable addresses
    std::list<Toplevel> toplevels;
    std::list<GammaControl> controls;
    std::list<IdleTimer> idleTimers;
    std::vector<wl_resource*> toplevelManagers;
    std::vector<GammaTable> tables;
    std::vector<std::string> errors;
    int clients = 0;
    int nextToplevel = 1;
    wl_listener clientCreated{};

    Output* findOutput(const std::string& name)
    {
        for (auto& o : outputs) {
            if (!o.removed && o.spec.name == name)
                return &o;
        }
        return nullptr;
    }
    Toplevel* findToplevel(int id)
    {
        for (auto& t : toplevels) {
            if (t.id == id)
                return &t;
        }
        return nullptr;
    }
    static wl_resource* outputResourceOf(Output* output, wl_client* client)
    {
        if (!output)
            return nullptr;
        for (wl_resource* r : output->resources) {
            if (wl_resource_get_client(r) == client)
                return r;
        }
        return nullptr;
    }
    void sendToplevelState(Toplevel& t, wl_resource* handle)
    {
        wl_array states;
        wl_array_init(&states);
        auto add = [&states](std::uint32_t value) {
            *static_cast<std::uint32_t*>(wl_array_add(&states, sizeof value)) = value;
        };
        if (t.activated)
            add(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED);
        if (t.fullscreen && wl_resource_get_version(handle) >= 2)
            add(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN);
        zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
        wl_array_release(&states);
    }
    void announceToplevel(Toplevel& t, wl_resource* manager);
    IdleTimer& addIdleTimer(wl_client* client, const wl_interface* interface, std::uint32_t id,
                            std::uint32_t timeoutMs, const char* protocol);
    void run(std::function<void()> command);
    void loop();
};

namespace {

using State = TestCompositor::State;

// --- wl_output ------------------------------------------------------------------------------

void outputRelease(wl_client*, wl_resource* resource)
{
    wl_resource_destroy(resource);
}

const struct wl_output_interface outputImplementation = {outputRelease};

void outputResourceGone(wl_resource* resource)
{
    auto* output = static_cast<State::Output*>(wl_resource_get_user_data(resource));
    if (output)
        std::erase(output->resources, resource);
}

void bindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    auto* output = static_cast<State::Output*>(data);
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, int(version), id);
    wl_resource_set_implementation(resource, &outputImplementation, output, outputResourceGone);
    output->resources.push_back(resource);
    const auto& spec = output->spec;
    wl_output_send_geometry(resource, spec.x, spec.y, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Quilo",
                            "Test output", WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, spec.width, spec.height,
                        60000);
    if (version >= WL_OUTPUT_SCALE_SINCE_VERSION)
        wl_output_send_scale(resource, 1);
    if (version >= WL_OUTPUT_NAME_SINCE_VERSION) {
        wl_output_send_name(resource, spec.name.c_str());
        wl_output_send_description(resource, ("Test output " + spec.name).c_str());
    }
    if (version >= WL_OUTPUT_DONE_SINCE_VERSION)
        wl_output_send_done(resource);
}

// --- xdg-output -----------------------------------------------------------------------------

void destroyResource(wl_client*, wl_resource* resource)
{
    wl_resource_destroy(resource);
}

const struct zxdg_output_v1_interface xdgOutputImplementation = {destroyResource};

void getXdgOutput(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* outputResource)
{
    const int version = wl_resource_get_version(manager);
    wl_resource* resource = wl_resource_create(client, &zxdg_output_v1_interface, version, id);
    wl_resource_set_implementation(resource, &xdgOutputImplementation, nullptr, nullptr);
    auto* output = static_cast<State::Output*>(wl_resource_get_user_data(outputResource));
    if (!output)
        return;
    const auto& spec = output->spec;
    zxdg_output_v1_send_logical_position(resource, spec.x, spec.y);
    zxdg_output_v1_send_logical_size(resource, spec.width, spec.height);
    if (version >= ZXDG_OUTPUT_V1_NAME_SINCE_VERSION) {
        zxdg_output_v1_send_name(resource, spec.name.c_str());
        zxdg_output_v1_send_description(resource, ("Test output " + spec.name).c_str());
    }
    if (version < 3)
        zxdg_output_v1_send_done(resource);
    else if (wl_resource_get_version(outputResource) >= WL_OUTPUT_DONE_SINCE_VERSION)
        wl_output_send_done(outputResource);
}

const struct zxdg_output_manager_v1_interface xdgManagerImplementation = {destroyResource, getXdgOutput};

void bindXdgManager(wl_client* client, void*, std::uint32_t version, std::uint32_t id)
{
    wl_resource* resource = wl_resource_create(client, &zxdg_output_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(resource, &xdgManagerImplementation, nullptr, nullptr);
}

// --- wlr-gamma-control ----------------------------------------------------------------------

std::vector<std::uint16_t> readChannel(int fd, std::size_t size, std::size_t channel)
{
    std::vector<std::uint16_t> values(size);
    const auto bytes = static_cast<ssize_t>(size * sizeof(std::uint16_t));
    if (::pread(fd, values.data(), std::size_t(bytes), off_t(channel) * bytes) != bytes)
        values.clear();
    return values;
}

void setGamma(wl_client*, wl_resource* resource, int32_t fd)
{
    auto* control = static_cast<State::GammaControl*>(wl_resource_get_user_data(resource));
    State* state = control->state;
    if (!control->output || !control->holds) {
        ::close(fd);
        return;
    }
    const std::uint32_t size = control->output->spec.gammaSize;
    struct stat info {};
    const bool sizeRight = ::fstat(fd, &info) == 0 && std::size_t(info.st_size) == std::size_t(size) * 6;
    if (!sizeRight) {
        ::close(fd);
        state->errors.push_back("gamma file of " + std::to_string(info.st_size) + " bytes on " +
                                control->output->spec.name);
        wl_resource_post_error(resource, ZWLR_GAMMA_CONTROL_V1_ERROR_INVALID_GAMMA,
                               "gamma file of the wrong size");
        return;
    }
    const int seals = ::fcntl(fd, F_GET_SEALS);
    TestCompositor::GammaTable table;
    table.output = control->output->spec.name;
    table.size = size;
    table.sealed = seals >= 0 && (seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW)) ==
                                     (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW);
    table.red = readChannel(fd, size, 0);
    table.green = readChannel(fd, size, 1);
    table.blue = readChannel(fd, size, 2);
    ::close(fd);
    state->tables.push_back(std::move(table));
}

const struct zwlr_gamma_control_v1_interface gammaControlImplementation = {setGamma, destroyResource};

void gammaControlGone(wl_resource* resource)
{
    auto* control = static_cast<State::GammaControl*>(wl_resource_get_user_data(resource));
    if (control->output)
        ++control->output->destroyedControls;
    State* state = control->state;
    state->controls.remove_if([control](const State::GammaControl& c) { return &c == control; });
}

void getGammaControl(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* outputResource)
{
    auto* state = static_cast<State*>(wl_resource_get_user_data(manager));
    wl_resource* resource = wl_resource_create(client, &zwlr_gamma_control_v1_interface, 1, id);
    auto& control = state->controls.emplace_back();
    control.state = state;
    control.resource = resource;
    control.output = static_cast<State::Output*>(wl_resource_get_user_data(outputResource));
    wl_resource_set_implementation(resource, &gammaControlImplementation, &control, gammaControlGone);
    // One client per output at a time, as in wlroots.
    const bool taken = std::ranges::any_of(state->controls, [&control](const State::GammaControl& c) {
        return &c != &control && c.holds && c.output == control.output;
    });
    if (!control.output || control.output->removed || control.output->spec.refusesGamma || taken) {
        zwlr_gamma_control_v1_send_failed(resource);
        return;
    }
    control.holds = true;
    zwlr_gamma_control_v1_send_gamma_size(resource, control.output->spec.gammaSize);
}

const struct zwlr_gamma_control_manager_v1_interface gammaManagerImplementation = {getGammaControl,
                                                                                   destroyResource};

void bindGammaManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* resource =
        wl_resource_create(client, &zwlr_gamma_control_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(resource, &gammaManagerImplementation, data, nullptr);
}

// --- wlr-foreign-toplevel-management --------------------------------------------------------

void ignore(wl_client*, wl_resource*) {}
void ignoreSeat(wl_client*, wl_resource*, wl_resource*) {}
void ignoreRectangle(wl_client*, wl_resource*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}

const struct zwlr_foreign_toplevel_handle_v1_interface handleImplementation = {
    ignore, ignore, ignore, ignore, ignoreSeat, ignore, ignoreRectangle, destroyResource, ignoreSeat, ignore};

void handleGone(wl_resource* resource)
{
    auto* toplevel = static_cast<State::Toplevel*>(wl_resource_get_user_data(resource));
    if (toplevel)
        std::erase(toplevel->handles, resource);
}

void stopManager(wl_client*, wl_resource* resource)
{
    zwlr_foreign_toplevel_manager_v1_send_finished(resource);
    wl_resource_destroy(resource);
}

const struct zwlr_foreign_toplevel_manager_v1_interface toplevelManagerImplementation = {stopManager};

void toplevelManagerGone(wl_resource* resource)
{
    auto* state = static_cast<State*>(wl_resource_get_user_data(resource));
    std::erase(state->toplevelManagers, resource);
}

void bindToplevelManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    auto* state = static_cast<State*>(data);
    wl_resource* resource =
        wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(resource, &toplevelManagerImplementation, state, toplevelManagerGone);
    state->toplevelManagers.push_back(resource);
    for (auto& t : state->toplevels) {
        if (!t.closed)
            state->announceToplevel(t, resource);
    }
}

// --- wl_seat (no devices) -------------------------------------------------------------------

void getDevice(wl_client* client, wl_resource*, std::uint32_t id)
{
    // Never asked for: the seat announces no capabilities. Answered with an inert object.
    wl_resource* resource = wl_resource_create(client, &wl_pointer_interface, 1, id);
    wl_resource_set_implementation(resource, nullptr, nullptr, nullptr);
}

const struct wl_seat_interface seatImplementation = {getDevice, getDevice, getDevice, destroyResource};

void bindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id)
{
    wl_resource* resource = wl_resource_create(client, &wl_seat_interface, int(version), id);
    wl_resource_set_implementation(resource, &seatImplementation, nullptr, nullptr);
    wl_seat_send_capabilities(resource, 0);
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(resource, "seat0");
}

// --- ext-idle-notify and org_kde_kwin_idle --------------------------------------------------

void sendIdle(State::IdleTimer& t, bool idle)
{
    t.description.idle = idle;
    if (t.description.protocol == "ext-idle-notify") {
        if (idle)
            ext_idle_notification_v1_send_idled(t.resource);
        else
            ext_idle_notification_v1_send_resumed(t.resource);
    } else if (idle) {
        org_kde_kwin_idle_timeout_send_idle(t.resource);
    } else {
        org_kde_kwin_idle_timeout_send_resumed(t.resource);
    }
}

int idleTimerFired(void* data)
{
    auto& t = *static_cast<State::IdleTimer*>(data);
    if (!t.description.idle)
        sendIdle(t, true);
    return 0;
}

void armIdleTimer(State::IdleTimer& t)
{
    // A zero timeout would disarm the timer; the protocol means "as soon as possible".
    wl_event_source_timer_update(t.timer, int(std::max<std::uint32_t>(t.description.timeoutMs, 1)));
}

void idleTimerGone(wl_resource* resource)
{
    auto* t = static_cast<State::IdleTimer*>(wl_resource_get_user_data(resource));
    wl_event_source_remove(t->timer);
    t->state->idleTimers.remove_if([t](const State::IdleTimer& other) { return &other == t; });
}

void simulateActivity(wl_client*, wl_resource* resource)
{
    auto& t = *static_cast<State::IdleTimer*>(wl_resource_get_user_data(resource));
    if (t.description.idle)
        sendIdle(t, false);
    armIdleTimer(t);
}

const struct ext_idle_notification_v1_interface extNotificationImplementation = {destroyResource};
const struct org_kde_kwin_idle_timeout_interface kwinTimeoutImplementation = {destroyResource,
                                                                              simulateActivity};

void getExtNotification(wl_client* client, wl_resource* manager, std::uint32_t id, std::uint32_t timeout,
                        wl_resource*)
{
    auto* state = static_cast<State*>(wl_resource_get_user_data(manager));
    auto& t =
        state->addIdleTimer(client, &ext_idle_notification_v1_interface, id, timeout, "ext-idle-notify");
    wl_resource_set_implementation(t.resource, &extNotificationImplementation, &t, idleTimerGone);
}

void getKwinTimeout(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*,
                    std::uint32_t timeout)
{
    auto* state = static_cast<State*>(wl_resource_get_user_data(manager));
    auto& t =
        state->addIdleTimer(client, &org_kde_kwin_idle_timeout_interface, id, timeout, "org_kde_kwin_idle");
    wl_resource_set_implementation(t.resource, &kwinTimeoutImplementation, &t, idleTimerGone);
}

const struct ext_idle_notifier_v1_interface extNotifierImplementation = {destroyResource, getExtNotification};
const struct org_kde_kwin_idle_interface kwinIdleImplementation = {getKwinTimeout};

void bindExtNotifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* resource = wl_resource_create(client, &ext_idle_notifier_v1_interface, int(version), id);
    wl_resource_set_implementation(resource, &extNotifierImplementation, data, nullptr);
}

void bindKwinIdle(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* resource = wl_resource_create(client, &org_kde_kwin_idle_interface, int(version), id);
    wl_resource_set_implementation(resource, &kwinIdleImplementation, data, nullptr);
}

// Counts a client until it goes.
struct ClientWatch {
    wl_listener gone{};
    State* state = nullptr;
};

void clientGone(wl_listener* listener, void*)
{
    ClientWatch* watch = wl_container_of(listener, watch, gone);
    --watch->state->clients;
    delete watch;
}

void clientCreated(wl_listener* listener, void* data)
{
    State* state = wl_container_of(listener, state, clientCreated);
    ++state->clients;
    auto* watch = new ClientWatch;
    watch->state = state;
    watch->gone.notify = clientGone;
    wl_client_add_destroy_listener(static_cast<wl_client*>(data), &watch->gone);
}

} // namespace

void TestCompositor::State::announceToplevel(Toplevel& t, wl_resource* manager)
{
    wl_client* client = wl_resource_get_client(manager);
    wl_resource* handle = wl_resource_create(client, &zwlr_foreign_toplevel_handle_v1_interface,
                                             wl_resource_get_version(manager), 0);
    wl_resource_set_implementation(handle, &handleImplementation, &t, handleGone);
    t.handles.push_back(handle);
    zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
    if (!t.title.empty())
        zwlr_foreign_toplevel_handle_v1_send_title(handle, t.title.c_str());
    zwlr_foreign_toplevel_handle_v1_send_app_id(handle, t.appId.c_str());
    if (t.fullscreen) {
        if (wl_resource* output = outputResourceOf(findOutput(t.fullscreenOutput), client))
            zwlr_foreign_toplevel_handle_v1_send_output_enter(handle, output);
    }
    sendToplevelState(t, handle);
    zwlr_foreign_toplevel_handle_v1_send_done(handle);
}

TestCompositor::State::IdleTimer&
TestCompositor::State::addIdleTimer(wl_client* client, const wl_interface* interface, std::uint32_t id,
                                    std::uint32_t timeoutMs, const char* protocol)
{
    auto& t = idleTimers.emplace_back();
    t.state = this;
    t.resource = wl_resource_create(client, interface, 1, id);
    t.description.protocol = protocol;
    t.description.timeoutMs = timeoutMs;
    t.timer = wl_event_loop_add_timer(wl_display_get_event_loop(display), idleTimerFired, &t);
    armIdleTimer(t);
    return t;
}

void TestCompositor::State::run(std::function<void()> command)
{
    std::unique_lock lock(mutex);
    if (!running) {
        return;
    }
    commands.push_back(std::move(command));
    const std::uint64_t target = commandsRun + commands.size();
    doneCommand.wait(lock, [this, target] { return commandsRun >= target || !running; });
}

void TestCompositor::State::loop()
{
    wl_event_loop* events = wl_display_get_event_loop(display);
    pollfd ready{wl_event_loop_get_fd(events), POLLIN, 0};
    while (!stopping) {
        {
            std::unique_lock lock(mutex);
            while (!commands.empty()) {
                auto command = std::move(commands.front());
                commands.pop_front();
                command();
                ++commandsRun;
            }
            wl_display_flush_clients(display);
            doneCommand.notify_all();
        }
        // Waits with the lock released: a thread that re-locked at once after each turn would
        // keep the test's own thread (asking for state) from ever getting it on a quiet machine.
        ::poll(&ready, 1, 2);
        std::unique_lock lock(mutex);
        wl_event_loop_dispatch(events, 0);
        wl_display_flush_clients(display);
    }
}

TestCompositor::TestCompositor() : TestCompositor(Options{}) {}

TestCompositor::TestCompositor(Options options) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.options = options;
    s.display = wl_display_create();
    const char* socket = wl_display_add_socket_auto(s.display);
    if (!socket) {
        wl_display_destroy(s.display);
        s.display = nullptr;
        return;
    }
    s.socket = socket;
    s.clientCreated.notify = clientCreated;
    wl_display_add_client_created_listener(s.display, &s.clientCreated);
    if (options.xdgOutput)
        wl_global_create(s.display, &zxdg_output_manager_v1_interface, 3, &s, bindXdgManager);
    if (options.gammaControl)
        wl_global_create(s.display, &zwlr_gamma_control_manager_v1_interface, 1, &s, bindGammaManager);
    if (options.foreignToplevel)
        wl_global_create(s.display, &zwlr_foreign_toplevel_manager_v1_interface, 3, &s, bindToplevelManager);
    wl_global_create(s.display, &wl_seat_interface, 7, &s, bindSeat);
    if (options.idleNotify)
        wl_global_create(s.display, &ext_idle_notifier_v1_interface, 1, &s, bindExtNotifier);
    if (options.kwinIdle)
        wl_global_create(s.display, &org_kde_kwin_idle_interface, 1, &s, bindKwinIdle);
    s.running = true;
    s.thread = std::thread([&s] { s.loop(); });
}

TestCompositor::~TestCompositor()
{
    stop();
}

bool TestCompositor::isRunning() const
{
    return m_state->running;
}

std::string TestCompositor::socketName() const
{
    return m_state->socket;
}

void TestCompositor::addOutput(const OutputSpec& spec)
{
    State& s = *m_state;
    s.run([&s, spec] {
        auto& output = s.outputs.emplace_back();
        output.state = &s;
        output.spec = spec;
        output.global = wl_global_create(s.display, &wl_output_interface, int(s.options.outputVersion),
                                         &output, bindOutput);
    });
}

void TestCompositor::removeOutput(const std::string& name)
{
    State& s = *m_state;
    s.run([&s, name] {
        State::Output* output = s.findOutput(name);
        if (!output)
            return;
        output->removed = true;
        // The global is withdrawn now and destroyed with the display, so that a client
        // binding it meanwhile finds an inert object rather than an error.
        wl_global_remove(output->global);
        for (wl_resource* r : output->resources)
            wl_resource_set_user_data(r, nullptr);
        output->resources.clear();
        for (auto& control : s.controls) {
            if (control.output == output) {
                if (control.holds)
                    zwlr_gamma_control_v1_send_failed(control.resource);
                control.holds = false;
                control.output = nullptr;
            }
        }
    });
}

std::vector<TestCompositor::GammaTable> TestCompositor::tables() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->tables;
}

std::vector<TestCompositor::GammaTable> TestCompositor::tablesFor(const std::string& output) const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<GammaTable> result;
    for (const auto& t : m_state->tables) {
        if (t.output == output)
            result.push_back(t);
    }
    return result;
}

std::size_t TestCompositor::tableCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->tables.size();
}

void TestCompositor::forgetTables()
{
    std::lock_guard lock(m_state->mutex);
    m_state->tables.clear();
}

int TestCompositor::liveGammaControls(const std::string& output) const
{
    std::lock_guard lock(m_state->mutex);
    return int(std::ranges::count_if(m_state->controls, [&output](const State::GammaControl& c) {
        return c.output && c.output->spec.name == output;
    }));
}

int TestCompositor::destroyedGammaControls(const std::string& output) const
{
    std::lock_guard lock(m_state->mutex);
    int count = 0;
    for (const auto& o : m_state->outputs) {
        if (o.spec.name == output)
            count += o.destroyedControls;
    }
    return count;
}

std::vector<std::string> TestCompositor::protocolErrors() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->errors;
}

int TestCompositor::clientCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->clients;
}

int TestCompositor::addToplevel(const std::string& appId, const std::string& title)
{
    State& s = *m_state;
    int id = 0;
    s.run([&s, &id, appId, title] {
        auto& t = s.toplevels.emplace_back();
        t.id = id = s.nextToplevel++;
        t.appId = appId;
        t.title = title;
        for (wl_resource* manager : s.toplevelManagers)
            s.announceToplevel(t, manager);
    });
    return id;
}

void TestCompositor::activate(int toplevel)
{
    State& s = *m_state;
    s.run([&s, toplevel] {
        for (auto& t : s.toplevels) {
            const bool activated = t.id == toplevel;
            if (t.closed || t.activated == activated)
                continue;
            t.activated = activated;
            for (wl_resource* handle : t.handles) {
                s.sendToplevelState(t, handle);
                zwlr_foreign_toplevel_handle_v1_send_done(handle);
            }
        }
    });
}

void TestCompositor::setFullscreen(int toplevel, bool fullscreen, const std::string& output)
{
    State& s = *m_state;
    s.run([&s, toplevel, fullscreen, output] {
        State::Toplevel* t = s.findToplevel(toplevel);
        if (!t || t->closed)
            return;
        const std::string previous = t->fullscreenOutput;
        t->fullscreen = fullscreen;
        t->fullscreenOutput = output;
        for (wl_resource* handle : t->handles) {
            wl_client* client = wl_resource_get_client(handle);
            if (previous != output) {
                if (wl_resource* o = State::outputResourceOf(s.findOutput(previous), client))
                    zwlr_foreign_toplevel_handle_v1_send_output_leave(handle, o);
                if (wl_resource* o = State::outputResourceOf(s.findOutput(output), client))
                    zwlr_foreign_toplevel_handle_v1_send_output_enter(handle, o);
            }
            s.sendToplevelState(*t, handle);
            zwlr_foreign_toplevel_handle_v1_send_done(handle);
        }
    });
}

void TestCompositor::closeToplevel(int toplevel)
{
    State& s = *m_state;
    s.run([&s, toplevel] {
        State::Toplevel* t = s.findToplevel(toplevel);
        if (!t || t->closed)
            return;
        t->closed = true;
        for (wl_resource* handle : t->handles)
            zwlr_foreign_toplevel_handle_v1_send_closed(handle);
    });
}

void TestCompositor::userInput()
{
    State& s = *m_state;
    s.run([&s] {
        for (auto& t : s.idleTimers) {
            if (t.description.idle)
                sendIdle(t, false);
            armIdleTimer(t);
        }
    });
}

std::vector<TestCompositor::IdleNotification> TestCompositor::idleNotifications() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<IdleNotification> result;
    for (const auto& t : m_state->idleTimers)
        result.push_back(t.description);
    return result;
}

void TestCompositor::stop()
{
    State& s = *m_state;
    if (!s.display)
        return;
    s.stopping = true;
    if (s.thread.joinable())
        s.thread.join();
    {
        std::lock_guard lock(s.mutex);
        s.running = false;
    }
    s.doneCommand.notify_all();
    wl_display_destroy_clients(s.display);
    wl_display_destroy(s.display);
    s.display = nullptr;
}

bool TestCompositor::waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace quilo::test
