// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PulseSoundRecording.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QtGlobal>

#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <charconv>
#include <cstring>

namespace quilo {

namespace {

// Tracks which applications are recording sound by listing the source outputs of a PulseAudio
// server reached through its local socket. A folder watch and a few timed retries lead to
// connectToServer(); once the context is ready, each subscription event asks for a full listing,
// whose entries gather in m_incoming and are published at its end. Observers hear of it only when
// the list differs from the last one. Losing the server drops the context and publishes an empty
// list. The libpulse callbacks are static and get the object back through their user data pointer.
constexpr int maximumRetries = 3;
constexpr int retryIntervalMs = 1000;

QString defaultSocket()
{
    // "unix:/run/a/native tcp:host" gives "/run/a/native". A value of another form falls through
    // to the path in the runtime folder, and an empty result makes connectToServer() do nothing.
    const QString configured = qEnvironmentVariable("PULSE_SERVER");
    // Only a local socket can be watched; "unix:" may lead a list of servers.
    if (configured.startsWith(QLatin1String("unix:")))
        return configured.mid(5).section(QLatin1Char(' '), 0, 0);
    if (!configured.isEmpty() && configured.startsWith(QLatin1Char('/')))
        return configured.section(QLatin1Char(' '), 0, 0);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pulse/native");
}

std::optional<std::string> property(const pa_proplist* list, const char* key)
{
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    if (!value || !*value)
        return std::nullopt;
    // Free text from another process: bounded, and invalid UTF-8 replaced.
    return QString::fromUtf8(value, static_cast<qsizetype>(strnlen(value, 256))).toStdString();
}

} // namespace

PulseSoundRecording::PulseSoundRecording(QString server)
    : m_socket(server.isEmpty() ? defaultSocket() : std::move(server))
{
    // Null stands for GLib's default main context, so the callbacks arrive from the loop that runs
    // it.
    m_mainloop = pa_glib_mainloop_new(nullptr);
    m_watcher = std::make_unique<QFileSystemWatcher>();
    // The socket's folder may not exist yet (no sound server has run in this session): then
    // its parent is watched until it appears.
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), [this] {
        if (m_context)
            return;
        // Each folder change grants a fresh set of retries, as the attempt made at once may still
        // be refused.
        m_retries = maximumRetries;
        // Connects when the socket is there, else watches the nearest folder that exists.
        connectToServer();
    });
    connectToServer();
}

PulseSoundRecording::~PulseSoundRecording()
{
    // The context works through the main loop's API, so it has to go before the loop is freed.
    dropContext();
    if (m_mainloop)
        pa_glib_mainloop_free(m_mainloop);
}

Subscription PulseSoundRecording::onRecordingChanged(std::function<void()> observer)
{
    return m_changes.connect(std::move(observer));
}

void PulseSoundRecording::connectToServer()
{
    // Makes extra calls harmless: a folder change and a retry timer may both end up here.
    if (m_context || !m_mainloop || m_socket.isEmpty())
        return;
    const QFileInfo socket(m_socket);
    // Watch first, so that a socket appearing between the check and the watch is not missed.
    QString folder = socket.absolutePath();
    // With /run/user/1000/pulse/native and no pulse folder yet, this stops at /run/user/1000. The
    // root ends the walk in any case.
    while (!QFileInfo::exists(folder) && folder != QStringLiteral("/"))
        folder = QFileInfo(folder).absolutePath();
    // One folder is watched at a time; when a nearer one appears, it takes the place of its
    // parent.
    if (!m_watcher->directories().contains(folder)) {
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        m_watcher->addPath(folder);
    }
    if (!socket.exists())
        return;

    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quilo");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "app.quilo.Quilo");
    m_context = pa_context_new_with_proplist(pa_glib_mainloop_get_api(m_mainloop), "Quilo", properties);
    pa_proplist_free(properties);
    if (!m_context)
        return;
    // Set before connecting, because the state can change during the connect call itself. If that
    // already dropped the context, the dropContext() below finds null and returns.
    pa_context_set_state_callback(m_context, &PulseSoundRecording::stateCallback, this);
    const QByteArray address = "unix:" + m_socket.toUtf8();
    // No autospawn: a sound server is the session's business, not ours.
    if (pa_context_connect(m_context, address.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        dropContext();
}

void PulseSoundRecording::dropContext()
{
    if (!m_context)
        return;
    // The callbacks are cleared first, since disconnecting changes the state and would otherwise
    // lead back here through stateChanged().
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_ready = false;
    // A listing cut off by the disconnect will not report its end. Left set, this flag would make
    // refresh() on the next connection wait for it forever.
    m_listing = false;
    m_listAgain = false;
}

void PulseSoundRecording::stateCallback(pa_context*, void* self)
{
    static_cast<PulseSoundRecording*>(self)->stateChanged();
}

void PulseSoundRecording::subscribeCallback(pa_context*, int, unsigned, void* self)
{
    // The kind of event and its index are not used: any change leads to a full listing.
    static_cast<PulseSoundRecording*>(self)->refresh();
}

void PulseSoundRecording::listCallback(pa_context*, const pa_source_output_info* info, int eol, void* self)
{
    // eol is zero for an entry, positive at the end and negative on an error. Both of the latter
    // close the listing, so m_listing does not stay set.
    static_cast<PulseSoundRecording*>(self)->listed(info, eol != 0);
}

void PulseSoundRecording::stateChanged()
{
    switch (pa_context_get_state(m_context)) {
    case PA_CONTEXT_READY: {
        m_ready = true;
        // Timed retries are for reaching a server; after a connection that worked, a folder change
        // is what starts the next attempt.
        m_retries = 0;
        pa_context_set_subscribe_callback(
            m_context,
            [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self) {
                subscribeCallback(c, static_cast<int>(type), index, self);
            },
            this);
        // Unref gives up only our reference to the operation; the request itself goes on.
        if (pa_operation* op =
                pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr))
            pa_operation_unref(op);
        // Listed after subscribing, so that a recording which starts in between still raises an
        // event.
        refresh();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // The server went away (or refused us): nobody records as far as we can tell, and the
        // socket's folder tells when a server is back.
        dropContext();
        publish({});
        retrySoon();
        break;
    default:
        break;
    }
}

void PulseSoundRecording::retrySoon()
{
    if (m_retries <= 0)
        return;
    --m_retries;
    // The timer is bound to the watcher, so it cannot fire once that is destroyed. Three retries
    // mean attempts about one, two and three seconds on, if each fails quickly.
    QTimer::singleShot(retryIntervalMs, m_watcher.get(), [this] { connectToServer(); });
}

void PulseSoundRecording::refresh()
{
    if (!m_ready)
        return;
    // Five events during one listing lead to a single further one, started by listed().
    if (m_listing) {
        // Several events in a row: one more listing after the running one covers them all.
        m_listAgain = true;
        return;
    }
    m_listing = true;
    m_incoming.clear();
    if (pa_operation* op =
            pa_context_get_source_output_info_list(m_context, &PulseSoundRecording::listCallback, this))
        pa_operation_unref(op);
    else
        m_listing = false;
}

void PulseSoundRecording::listed(const pa_source_output_info* info, bool end)
{
    if (!end) {
        if (!info)
            return;
        RecordingApplication application;
        if (const auto pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
            std::int64_t value = 0;
            // The whole text must be a positive number: "1234" is taken, while "12ab", "0" and
            // "-5" leave the identifier unset and the application is still listed.
            const auto [ptr, error] = std::from_chars(pid->data(), pid->data() + pid->size(), value);
            if (error == std::errc() && ptr == pid->data() + pid->size() && value > 0)
                application.processIdentifier = value;
        }
        application.name = property(info->proplist, PA_PROP_APPLICATION_NAME);
        application.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        application.applicationId = property(info->proplist, PA_PROP_APPLICATION_ID);
        m_incoming.push_back(std::move(application));
        return;
    }
    // Cleared before the refresh() below, which would otherwise only note that another listing is
    // wanted.
    m_listing = false;
    publish(std::move(m_incoming));
    // A moved-from vector has no specified content, so it is emptied explicitly.
    m_incoming.clear();
    if (m_listAgain) {
        m_listAgain = false;
        refresh();
    }
}

void PulseSoundRecording::publish(std::vector<RecordingApplication> applications)
{
    // The order counts in this comparison. Repeated failures to connect publish empty after empty
    // and stay silent.
    if (applications == m_applications)
        return;
    // Stored before the notice, so that observers who look at the list find the new one.
    m_applications = std::move(applications);
    m_changes.notify();
}

} // namespace quilo
