// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11DisplayServer.h"

#include "platform/common/OutputClassifier.h"
#include "platform/x11/LogindSleepWatcher.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quilo {

namespace {

// Copies the server's ramp into vectors this process owns. A null answer or a size of zero gives
// an empty ramp, so callers compare the size with the one they expect before they rely on it.
GammaRamp readRamp(Display* display, RRCrtc crtc)
{
    GammaRamp ramp;
    XRRCrtcGamma* gamma = XRRGetCrtcGamma(display, crtc);
    if (!gamma)
        return ramp;
    if (gamma->size > 0) {
        const auto n = static_cast<std::size_t>(gamma->size);
        ramp.red.assign(gamma->red, gamma->red + n);
        ramp.green.assign(gamma->green, gamma->green + n);
        ramp.blue.assign(gamma->blue, gamma->blue + n);
    }
    // libXrandr allocated this block for the caller. The vectors hold their own copies by now, so
    // it can go.
    XRRFreeGamma(gamma);
    return ramp;
}

void sayMemoryOnlyOnce(const std::string& problem)
{
    // The flag is shared by the whole process: only the first problem is printed, whether it comes
    // from finding the file or from a later failed save.
    static bool said = false;
    if (said)
        return;
    said = true;
    std::fprintf(stderr,
                 "quilo: %s; the screens' calibration is kept in memory only and cannot be put back "
                 "if Quilo crashes\n",
                 problem.c_str());
}

} // namespace

X11DisplayServer::X11DisplayServer(X11Connection& connection, RunLoop& loop)
    : X11DisplayServer(connection, loop, Options{})
{
}

X11DisplayServer::X11DisplayServer(X11Connection& connection, RunLoop& loop, Options options)
    : m_connection(connection), m_loop(loop), m_options(std::move(options))
{
    // Without RandR nothing is hooked up: no handler, no file, no sleep watcher. The output list
    // then stays empty and installs report failure.
    if (!m_connection.isUsable() || !m_connection.randr().present)
        return;
    Display* display = m_connection.display();
    // Events are requested and the handler registered before the first read of the outputs, so a
    // change that lands during that read still marks the list stale.
    XRRSelectInput(display, m_connection.rootWindow(),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    m_eventHandler = m_connection.addEventHandler([this](XEvent& event) { handleEvent(event); });

    std::string problem;
    m_file = SavedRampsFile::forDisplay(m_connection.displayName(), m_options.runtimeDirectory, problem);
    if (!m_file)
        sayMemoryOnlyOnce(problem);
    // An unclean exit left its calibration behind: it, not the dimmed ramps on screen, is the
    // calibration. It is taken before the first look at the CRTCs.
    if (m_file) {
        if (auto saved = m_file->load()) {
            // `refresh` keeps a loaded ramp whose size matches its CRTC. A saved ramp of 1024
            // entries stays when the CRTC reports 1024; if the CRTC reports 256, the ramp on
            // screen replaces it and the CRTC leaves `m_recovered`.
            for (auto& [crtc, ramp] : *saved) {
                m_calibration[crtc] = std::move(ramp);
                m_recovered.push_back(crtc);
            }
        }
    }
    refresh();
    // Until the recovered calibration is restored the screens may be dark: guard them now.
    if (!m_recovered.empty())
        prepareCrashSafety();
    if (m_options.watchSleep)
        m_sleepWatcher = LogindSleepWatcher::create([this] { reinstallAll(); });
}

X11DisplayServer::~X11DisplayServer()
{
    // Does nothing if the application already called it. Clearing `m_alive` afterwards makes a
    // screen report still waiting in the run loop return without touching this object.
    shutdown();
    *m_alive = false;
}

// The order matters. The sleep watcher goes first so that a resume cannot put tables back. The
// guardian is dismissed only after the calibration is restored, so it still covers a death in
// between, and the file it reads is removed after it.
void X11DisplayServer::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_sleepWatcher.reset();
    restoreCalibration();
    m_guardian.dismiss();
    if (m_file && m_crashSafetyReady)
        m_file->remove();
    m_eventHandler.cancel();
}

// ---------------------------------------------------------------------------------------------
// Outputs

void X11DisplayServer::refreshIfNeeded() const
{
    // The outputs are a cache filled on demand, so const queries may rebuild it. A rebuild
    // invalidates pointers that `find` returned earlier.
    if (m_dirty)
        const_cast<X11DisplayServer*>(this)->refresh();
}

void X11DisplayServer::refresh()
{
    // Cleared before the requests rather than after: the round trip in `trap.failed()` can run
    // `handleEvent`, and a change it reports must leave the flag set.
    m_dirty = false;
    m_outputs.clear();
    if (!m_connection.isUsable() || !m_connection.randr().present)
        return;
    Display* display = m_connection.display();
    X11Connection::ErrorTrap trap(m_connection);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, m_connection.rootWindow());
    if (!resources)
        return;
    const RROutput primary = XRRGetOutputPrimary(display, m_connection.rootWindow());

    // Every CRTC is captured, also those driving no output now, so a calibration is already known
    // when an output moves to one of them.
    std::vector<std::uint32_t> crtcs(resources->crtcs, resources->crtcs + resources->ncrtc);
    captureCalibration(crtcs);

    // Mirrored outputs share a CRTC. The map fetches its info once for all of them, and the loop
    // further down frees each entry once. Two outputs on CRTC 63 make one entry.
    std::map<RRCrtc, XRRCrtcInfo*> crtcInfos;
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (!info)
            continue;
        if (info->crtc != None) {
            auto& crtcInfo = crtcInfos[info->crtc];
            if (!crtcInfo)
                crtcInfo = XRRGetCrtcInfo(display, resources, info->crtc);
            // A CRTC without a mode shows nothing (it is being switched off).
            if (crtcInfo && crtcInfo->mode != None) {
                Output output;
                output.id = static_cast<DisplayId>(resources->outputs[i]);
                output.crtc = static_cast<std::uint32_t>(info->crtc);
                output.name.assign(info->name, static_cast<std::size_t>(std::max(info->nameLen, 0)));
                output.bounds = Rect{double(crtcInfo->x), double(crtcInfo->y), double(crtcInfo->width),
                                     double(crtcInfo->height)};
                // The CRTC info names its mode only by id, so the size is looked up in the
                // resource list. It is the unrotated size: a 1920x1080 mode turned by 90 degrees
                // has bounds of 1080x1920. Without a match the mode stays unset.
                for (int m = 0; m < resources->nmode; ++m) {
                    if (resources->modes[m].id == crtcInfo->mode)
                        output.mode =
                            DisplayMode{int(resources->modes[m].width), int(resources->modes[m].height)};
                }
                output.isMain = resources->outputs[i] == primary;
                output.isBuiltIn = isBuiltInOutputName(output.name);
                output.rampSize = XRRGetCrtcGammaSize(display, info->crtc);
                m_outputs.push_back(std::move(output));
            }
        }
        XRRFreeOutputInfo(info);
    }
    for (auto& [crtc, info] : crtcInfos) {
        if (info)
            XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(resources);
    if (trap.failed()) {
        // The configuration changed while it was read: read it again at the next question.
        m_dirty = true;
    }
    // No primary output among the active ones: the first one carries the desktop's panel.
    if (!m_outputs.empty() &&
        std::none_of(m_outputs.begin(), m_outputs.end(), [](const Output& o) { return o.isMain; }))
        m_outputs.front().isMain = true;
}

// Runs at each refresh but keeps an entry whose size still matches, so tables installed since then
// are not mistaken for the calibration.
void X11DisplayServer::captureCalibration(const std::vector<std::uint32_t>& crtcs)
{
    Display* display = m_connection.display();
    bool added = false;
    for (std::uint32_t crtc : crtcs) {
        const int size = XRRGetCrtcGammaSize(display, crtc);
        auto it = m_calibration.find(crtc);
        // A saved ramp of another size belongs to another configuration; the screen's own is
        // the best there is.
        if (it != m_calibration.end() && int(it->second.size()) == size)
            continue;
        if (size <= 0)
            continue;
        GammaRamp ramp = readRamp(display, crtc);
        // The read can fail, or the size can change between the two requests. The CRTC is then
        // left as it was and the next refresh tries again.
        if (int(ramp.size()) != size)
            continue;
        m_calibration[crtc] = std::move(ramp);
        // The entry now comes from the screen itself, so this CRTC no longer needs a restore when
        // it was never written to.
        std::erase(m_recovered, crtc);
        added = true;
    }
    // Before crash safety is prepared there is no need to save: `prepareCrashSafety` writes the
    // whole map.
    if (added && m_crashSafetyReady && m_file)
        m_file->save(m_calibration);
}

// The pointer is into `m_outputs` and lasts until the next refresh, which another `find` can
// trigger. A round trip alone only sets the dirty flag and leaves the pointer valid.
const X11DisplayServer::Output* X11DisplayServer::find(DisplayId id) const
{
    refreshIfNeeded();
    for (const auto& o : m_outputs) {
        if (o.id == id)
            return &o;
    }
    return nullptr;
}

std::vector<DisplayId> X11DisplayServer::activeDisplays() const
{
    refreshIfNeeded();
    std::vector<DisplayId> ids;
    for (const auto& o : m_outputs)
        ids.push_back(o.id);
    return ids;
}

Rect X11DisplayServer::bounds(DisplayId id) const
{
    const auto* o = find(id);
    return o ? o->bounds : Rect{};
}

bool X11DisplayServer::isMain(DisplayId id) const
{
    const auto* o = find(id);
    return o && o->isMain;
}

bool X11DisplayServer::isBuiltIn(DisplayId id) const
{
    const auto* o = find(id);
    return o && o->isBuiltIn;
}

std::optional<DisplayMode> X11DisplayServer::currentMode(DisplayId id) const
{
    const auto* o = find(id);
    return o ? o->mode : std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Screen changes

void X11DisplayServer::handleEvent(XEvent& event)
{
    // RandR event numbers are offsets from a base the server assigns. With a base of 89, a screen
    // change arrives as type 89 and the RRNotify family as type 90.
    const int base = m_connection.randr().eventBase;
    bool relevant = false;
    if (event.type == base + RRScreenChangeNotify) {
        // Xlib caches the screen's size and does not follow RandR changes by itself; this call
        // updates that cache.
        XRRUpdateConfiguration(&event);
        relevant = true;
    } else if (event.type == base + RRNotify) {
        // RRNotify also carries other subtypes, such as output property changes, which do not
        // trigger a report here.
        const int subtype = reinterpret_cast<XRRNotifyEvent&>(event).subtype;
        relevant = subtype == RRNotify_CrtcChange || subtype == RRNotify_OutputChange;
    }
    if (!relevant)
        return;
    // Set even when a report is already posted, so a query made before the report runs reads the
    // new configuration. Five events in a burst set the flag five times but post one report.
    m_dirty = true;
    if (m_reportPosted)
        return;
    m_reportPosted = true;
    // The task may run after this object is destroyed, so it checks the weak pointer before it
    // uses `this`.
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (auto a = alive.lock(); a && *a)
            deliverScreenChange();
    });
}

void X11DisplayServer::deliverScreenChange()
{
    // Events that arrived meanwhile belong to this same report.
    m_connection.dispatchPending();
    // Reset only after the dispatch above, so the events it read post no second report. A change
    // arriving from here on posts a new one.
    m_reportPosted = false;
    refreshIfNeeded();
    reconcileInstalls();
    // Observers run last, when the outputs are fresh and the tables have been reconciled.
    m_observers.notify();
}

Subscription X11DisplayServer::onScreenParametersChanged(std::function<void()> observer)
{
    return m_observers.connect(std::move(observer));
}

// Keeps the installed tables where they belong after a change: a display that has gone forgets
// its tables and its CRTC gets its calibration back (so another output taking that CRTC later
// does not show them); a display that moved to another CRTC, or whose ramp the server reset,
// gets its tables again.
void X11DisplayServer::reconcileInstalls()
{
    if (!m_connection.isUsable())
        return;
    std::map<std::uint32_t, DisplayId> crtcUsers;
    for (const auto& [id, crtc] : m_installedOn) {
        if (const auto* o = find(id); o && o->crtc == crtc)
            crtcUsers[crtc] = id;
    }
    for (auto it = m_lastTables.begin(); it != m_lastTables.end();) {
        const DisplayId id = it->first;
        const auto* output = find(id);
        const auto previous = m_installedOn.find(id);
        // Zero is no valid XID, so it stands for a display whose tables have no recorded CRTC.
        const std::uint32_t oldCrtc = previous != m_installedOn.end() ? previous->second : 0;
        if (!output) {
            if (oldCrtc && !crtcUsers.count(oldCrtc))
                restoreCrtc(oldCrtc);
            m_installedOn.erase(id);
            it = m_lastTables.erase(it);
            continue;
        }
        bool again = output->crtc != oldCrtc;
        if (oldCrtc && again && !crtcUsers.count(oldCrtc))
            restoreCrtc(oldCrtc);
        // On an unchanged CRTC, the ramp on screen is compared with the last one written. A
        // difference means that something else replaced it. A failed read or a missing record also
        // leads to a new install.
        if (!again) {
            X11Connection::ErrorTrap trap(m_connection);
            const GammaRamp onScreen = readRamp(m_connection.display(), output->crtc);
            const auto written = m_written.find(output->crtc);
            again = trap.failed() || written == m_written.end() || onScreen != written->second;
        }
        // A display without a ramp keeps its tables for a later change. After a failed install
        // `m_installedOn` is not updated.
        if (again && output->rampSize > 0) {
            const auto& t = it->second;
            if (install(output->crtc, makeGammaRamp(t.red, t.green, t.blue, std::size_t(output->rampSize))) ==
                status::success)
                m_installedOn[id] = output->crtc;
        }
        ++it;
    }
}

// Writes without comparing the ramps first, unlike `reconcileInstalls`. Displays that are gone are
// skipped here, and their tables stay until the next reconcile drops them.
void X11DisplayServer::reinstallAll()
{
    if (!m_connection.isUsable())
        return;
    m_connection.dispatchPending();
    for (const auto& [id, t] : m_lastTables) {
        const auto* output = find(id);
        if (!output || output->rampSize <= 0)
            continue;
        if (install(output->crtc, makeGammaRamp(t.red, t.green, t.blue, std::size_t(output->rampSize))) ==
            status::success)
            m_installedOn[id] = output->crtc;
    }
}

// ---------------------------------------------------------------------------------------------
// Tables and calibration

int X11DisplayServer::setTransferTables(DisplayId id, std::span<const float> red,
                                        std::span<const float> green, std::span<const float> blue)
{
    const DisplayTables one{id, red, green, blue};
    // One result comes back per request, whatever the outcome, so `front()` always has an element.
    return installTables({&one, 1}).front();
}

std::vector<int> X11DisplayServer::installTables(std::span<const DisplayTables> installs)
{
    // Everything starts as a failure, so a request that could not be sent needs no further
    // handling.
    std::vector<int> results(installs.size(), status::failure);
    if (!m_connection.isUsable() || !m_connection.randr().present)
        return results;
    // A display unplugged a moment ago has its notification waiting: read it before deciding.
    m_connection.dispatchPending();
    // The index leads back to the caller's entry, because rejected entries leave gaps. If the
    // second of three installs is invalid, `sent` holds indexes 0 and 2.
    struct Sent {
        std::size_t index;
        std::uint32_t crtc;
        unsigned long serial;
        GammaRamp ramp;
    };
    std::vector<Sent> sent;
    sent.reserve(installs.size());
    // Every request goes out before the one round trip that collects their errors, each
    // attributed to its own display by the request's serial.
    X11Connection::ErrorTrap trap(m_connection);
    for (std::size_t i = 0; i < installs.size(); ++i) {
        const DisplayTables& install = installs[i];
        if (install.red.size() != install.green.size() || install.red.size() != install.blue.size() ||
            install.red.size() < 2) {
            results[i] = status::invalidArgument;
            continue;
        }
        const Output* output = find(install.id);
        if (!output) {
            results[i] = status::noSuchDisplay;
            continue;
        }
        if (output->rampSize <= 0) {
            results[i] = status::unsupported;
            continue;
        }
        // Done only once an install has passed its checks, so a call that changes no screen writes
        // no file and starts no guardian.
        if (!m_crashSafetyReady)
            prepareCrashSafety();
        GammaRamp ramp =
            makeGammaRamp(install.red, install.green, install.blue, std::size_t(output->rampSize));
        // Must be read right before `send`. A request made in between, such as a refresh inside
        // `find`, would take this serial and the error would be matched to the wrong display.
        const unsigned long serial = NextRequest(m_connection.display());
        if (!send(output->crtc, ramp))
            continue;
        sent.push_back({i, output->crtc, serial, std::move(ramp)});
    }
    if (sent.empty())
        return results;
    // Called for its round trip. The result covers the whole batch, so `failedAt` then tells the
    // requests apart.
    trap.failed();
    for (Sent& request : sent) {
        const DisplayTables& install = installs[request.index];
        if (!m_connection.isUsable() || trap.failedAt(request.serial)) {
            // The CRTC refused or vanished; the next question re-reads the configuration.
            m_dirty = true;
            // The dirty flag makes `find` read the outputs again: a display that is still there
            // gives a plain failure, one that has vanished gives `noSuchDisplay`. After a lost
            // connection the list is empty, so the second applies.
            results[request.index] = find(install.id) ? status::failure : status::noSuchDisplay;
            continue;
        }
        // Recorded only once the server has accepted the ramp, since `reconcileInstalls` compares
        // the screen with this record.
        m_written[request.crtc] = std::move(request.ramp);
        // Assigned into the kept vectors: a fade step reuses their storage instead of allocating.
        auto& kept = m_lastTables[install.id];
        kept.red.assign(install.red.begin(), install.red.end());
        kept.green.assign(install.green.begin(), install.green.end());
        kept.blue.assign(install.blue.begin(), install.blue.end());
        m_installedOn[install.id] = request.crtc;
        results[request.index] = status::success;
    }
    return results;
}

bool X11DisplayServer::send(std::uint32_t crtc, const GammaRamp& ramp)
{
    if (!m_connection.isUsable() || ramp.size() == 0)
        return false;
    XRRCrtcGamma* gamma = XRRAllocGamma(static_cast<int>(ramp.size()));
    if (!gamma)
        return false;
    std::memcpy(gamma->red, ramp.red.data(), ramp.size() * sizeof(unsigned short));
    std::memcpy(gamma->green, ramp.green.data(), ramp.size() * sizeof(unsigned short));
    std::memcpy(gamma->blue, ramp.blue.data(), ramp.size() * sizeof(unsigned short));
    // The request has no reply, so returning true means queued, not accepted. The caller needs a
    // trap and a round trip to learn of a refusal. Xlib has copied the data by the time the call
    // returns, so the block can be freed at once.
    XRRSetCrtcGamma(m_connection.display(), crtc, gamma);
    XRRFreeGamma(gamma);
    return true;
}

// A round trip for a single ramp, used when restoring or reinstalling. On failure the record of
// the previous ramp stays.
int X11DisplayServer::install(std::uint32_t crtc, GammaRamp ramp)
{
    X11Connection::ErrorTrap trap(m_connection);
    if (!send(crtc, ramp) || trap.failed())
        return status::failure;
    m_written[crtc] = std::move(ramp);
    return status::success;
}

void X11DisplayServer::restoreCrtc(std::uint32_t crtc)
{
    // The server refuses a ramp of the wrong size, so a calibration of 256 entries is not sent to
    // a CRTC that now takes 1024.
    const auto it = m_calibration.find(crtc);
    if (it != m_calibration.end() &&
        XRRGetCrtcGammaSize(m_connection.display(), crtc) == int(it->second.size()))
        install(crtc, it->second);
    // Comes after `install`, which has just recorded the calibration as a written ramp. Without
    // the erase the CRTC would still count as changed by this process.
    m_written.erase(crtc);
}

void X11DisplayServer::restoreCalibration()
{
    if (m_connection.isUsable()) {
        // Collected into a separate list because `restoreCrtc` erases from `m_written`, which must
        // not happen while iterating over it. Recovered CRTCs 63 and 64 with written 64 and 65
        // give 63, 64 and 65, each restored once.
        std::vector<std::uint32_t> crtcs = m_recovered;
        for (const auto& [crtc, ramp] : m_written)
            crtcs.push_back(crtc);
        std::sort(crtcs.begin(), crtcs.end());
        crtcs.erase(std::unique(crtcs.begin(), crtcs.end()), crtcs.end());
        X11Connection::ErrorTrap trap(m_connection);
        for (std::uint32_t crtc : crtcs)
            restoreCrtc(crtc);
        trap.failed();
        m_recovered.clear();
    }
    // Forgotten even when the server is gone. With no last tables, a later reconcile or resume
    // installs nothing.
    m_written.clear();
    m_lastTables.clear();
    m_installedOn.clear();
}

// Before the first change to a screen: the calibration goes to the file and the guardian starts.
bool X11DisplayServer::prepareCrashSafety()
{
    if (m_crashSafetyReady)
        return true;
    // Set before the attempt, so it means tried rather than succeeded. A failed save is then not
    // repeated at every fade step, and installs continue without the file.
    m_crashSafetyReady = true;
    if (!m_file)
        return false;
    if (!m_file->save(m_calibration)) {
        sayMemoryOnlyOnce("cannot write " + m_file->path().string());
        // Dropping the file also stops `captureCalibration` from saving to it and `shutdown` from
        // removing it.
        m_file.reset();
        return false;
    }
    // Started only after the save has succeeded, because the guardian is given this path to
    // restore from.
    if (!m_options.guardianExecutable.empty())
        m_guardian.start(m_options.guardianExecutable, m_connection.displayName(), m_file->path(),
                         m_options.instanceLockFd);
    return true;
}

} // namespace quilo
