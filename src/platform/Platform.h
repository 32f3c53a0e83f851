// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system facilities the services reach, one abstract interface each, and the `Platform`
// that holds one implementation of every interface. Services include this header and base/
// only; the backends (platform/x11, platform/linux, platform/sim) implement it.
//
// Conventions that hold for every interface below:
//
// - Main thread only. Every call is made on the main thread and returns there.
// - Queries and commands are synchronous: they return their answer (or status) before the call
//   returns, and a query made right after a command sees its effect.
// - Everything the system reports on its own (a screen change, a key press, an application
//   activation, a location fix, a notification response, the answer to a permission request,
//   an HTTP completion, the end of an animation or an update cycle) is delivered from the main
//   run loop, in a later turn than the call that subscribed to it or asked for it — never
//   synchronously inside that call. The few exceptions say so where they are declared.
// - Observers are registered with a function and get a `Subscription`; dropping it stops
//   delivery at once, also of a report already queued on the run loop. Observers run in the
//   order they subscribed.
// - Status codes: an `int` where 0 is success and anything else a failure (`status` below
//   names the values backends use). Services only compare with 0.
// - Failures never throw. A facility the machine does not have reports itself as failing or
//   unavailable the way the services already handle it (a failed backlight read, an
//   unavailable colour filter, a key tap that cannot be created).

#include "base/Signal.h"
#include "base/Time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quilo {

// ---------------------------------------------------------------------------------------------
// Shared vocabulary

// The display server's identifier of one display (on X11 the RandR output's XID). Stable while
// the display stays connected; a display that comes back may come back under the same id.
using DisplayId = std::uint32_t;

// A rectangle in the global desktop coordinate space, in points (origin at the top-left of the
// desktop, y growing downwards).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Status values returned by platform calls. Only `success` is meaningful to the services.
namespace status {
inline constexpr int success = 0;
inline constexpr int failure = 1;         // the system refused or the call failed
inline constexpr int noSuchDisplay = 2;   // the display is not, or no longer, active
inline constexpr int invalidArgument = 3; // e.g. tables of different lengths, a NaN level
inline constexpr int unsupported = 4;     // the facility does not exist on this machine
} // namespace status

// An error reported by the system, for the lines the services print and the texts they show.
struct PlatformError {
    std::string description{}; // human-readable, as the system phrased it
    int code = 0;              // the backend's own code; 0 when there is none
    friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// Key codes as the services know them (the numbering the key handling was designed with). A
// backend translates its own key symbols to these; any other key arrives with a code that is
// none of these.
namespace keyCode {
inline constexpr int space = 49;
inline constexpr int brightnessDown = 144;
inline constexpr int brightnessUp = 145;
} // namespace keyCode

struct KeyEvent {
    int keyCode = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// ---------------------------------------------------------------------------------------------
// Displays and their gamma tables

struct DisplayMode {
    int pixelWidth = 0;
    int pixelHeight = 0;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

class DisplayServer {
public:
    virtual ~DisplayServer() = default;

    // The active displays (those showing a picture), in the display server's order. May be
    // empty.
    virtual std::vector<DisplayId> activeDisplays() const = 0;
    // The display's rectangle in the global space; a zero rectangle for an unknown display.
    virtual Rect bounds(DisplayId id) const = 0;
    // The main display is the primary one (the one carrying the desktop's main panel). At most one
    // display is main; there may be none.
    virtual bool isMain(DisplayId id) const = 0;
    // The display is the computer's own panel (eDP, LVDS or DSI on Linux).
    virtual bool isBuiltIn(DisplayId id) const = 0;
    // The current mode's size in pixels; none when the display has no current mode or is unknown.
    virtual std::optional<DisplayMode> currentMode(DisplayId id) const = 0;

    // Installs one transfer table per channel on the display. Entry i is the output intensity
    // (0..1) for input level i/(n-1); the services always pass 256 entries and the backend
    // resamples to the hardware's ramp size. The three tables must have the same length, at
    // least 2, else `status::invalidArgument`. Values are clamped to [0, 1] (NaN counts as 0).
    // A display that is not active gives `status::noSuchDisplay`; a refused install another
    // non-zero status. Never throws, never crashes on a display that has just gone. The backend
    // keeps the last installed tables and installs them again when the system resets the
    // hardware ramps on its own (a mode change, resume from sleep).
    virtual int setTransferTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                                  std::span<const float> blue) = 0;
    // One display's tables in a batch.
    struct DisplayTables {
        DisplayId id = 0;
        std::span<const float> red, green, blue;
    };
    // Installs several displays' tables at once, with the obligations of setTransferTables for
    // each, and one status per install in order. A backend whose install is a round trip sends
    // every request before it waits, once, and still attributes each failure to its display.
    // By default: one setTransferTables after another.
    virtual std::vector<int> installTables(std::span<const DisplayTables> installs);
    // Restores the ramps that were there before the first install of this process (the
    // system's calibration) on every display it has seen, and forgets the installed tables so
    // that nothing installs them again.
    virtual void restoreCalibration() = 0;

    // Screen-parameter changes: a display connected, disconnected, rearranged, or its mode or
    // the primary display changed. Delivered on the run loop after the change, when the queries above
    // already answer with the new configuration; several quick changes may come as one report.
    // This subscription is the platform's screen-parameters notification: the display
    // inventory and the gamma controller each subscribe here (in start-up order) instead of
    // observing a named notification, so that tests over separate platforms never share one.
    [[nodiscard]] virtual Subscription onScreenParametersChanged(std::function<void()> observer) = 0;
};

// ---------------------------------------------------------------------------------------------
// Backlight

class Backlight {
public:
    virtual ~Backlight() = default;

    // Reads the display's backlight level into `level` (0 darkest, 1 brightest). 0 means the
    // display's backlight can be read and therefore set; any other status leaves `level`
    // unchanged (an external display, no backlight device, no permission).
    virtual int readBrightness(DisplayId id, float& level) = 0;
    // Sets the display's backlight; `level` is clamped to [0, 1], NaN is refused with
    // `status::invalidArgument`. Nothing is read back; callers ignore the status.
    virtual int setBrightness(DisplayId id, float level) = 0;
};

// ---------------------------------------------------------------------------------------------
// System colour filter (grayscale)

enum class ColorFilterType {
    grayscale = 1,
    other = 2, // some filter that is not grayscale (set by someone else)
};

class ColorFilter {
public:
    virtual ~ColorFilter() = default;

    // Whether the system has a colour filter this process can switch (on X11: an output with a
    // CTM property). When unavailable every setter does nothing and `isEnabled` is false.
    virtual bool isAvailable() const = 0;
    // Whether the filter is switched on at this moment, whoever switched it.
    virtual bool isEnabled() const = 0;
    // The filter the system applies while enabled.
    virtual ColorFilterType filterType() const = 0;
    // Choose the filter; takes effect at once if enabled, else at the next enable.
    virtual void setFilterType(ColorFilterType type) = 0;
    // Switch the filter on or off, on every display that has one, at once. The filter is a
    // system setting: it stays as set after this process ends.
    virtual void setEnabled(bool enabled) = 0;
};

// ---------------------------------------------------------------------------------------------
// Key tap (every key-down of the session)

class KeyTap {
public:
    virtual ~KeyTap() = default;

    // Starts watching every key-down event of the user's session and calls `handler` for each,
    // on the run loop. The tap only listens: every event, the brightness keys included, still
    // reaches the system and the focused application unchanged, whatever the handler does.
    // Key repeat gives one call per delivered key-down. Returns none when the tap cannot be
    // made (no permission, no input extension); nothing retries. Dropping the subscription
    // removes the tap.
    [[nodiscard]] virtual std::optional<Subscription>
    createKeyDownTap(std::function<void(const KeyEvent&)> handler) = 0;
};

// ---------------------------------------------------------------------------------------------
// Workspace (other applications and their windows)

struct RunningApplication {
    std::int64_t processIdentifier = 0;            // identity of the application; 0 when unknown
    std::optional<std::string> bundleIdentifier{}; // e.g. "us.zoom.xos"; none when unknown
    std::optional<std::string> localizedName{};    // display name; none when unknown
    bool isActive = false;                         // it owns the focused window
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

struct WindowInfo {
    Rect bounds{};
    std::int64_t processIdentifier = 0;
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // The running applications with windows, in the system's order, each with its present
    // `isActive` flag.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The application owning the focused window; none when nothing (or the desktop) has focus.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // An application became active. The argument is none when the focus moved to something
    // that is not an application (the desktop, a window without an owner). Delivered on the run
    // loop.
    [[nodiscard]] virtual Subscription
    onApplicationActivated(std::function<void(const std::optional<RunningApplication>&)> observer) = 0;
    // Whether the frontmost application can change without a report to `onApplicationActivated`
    // observers, so that those who must know have to look again every few seconds. False where
    // the session gives an event for every change (focus moving to nothing, and the focused
    // window naming another application, included), or where looking again can find nothing.
    virtual bool activationsNeedPolling() const { return true; }

    // The on-screen windows, front to back; none when the list cannot be obtained (no window
    // manager that publishes it).
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() const = 0;
    // The main (primary) screen's full frame; none when there is no screen.
    virtual std::optional<Rect> mainScreenFrame() const = 0;
    // One of this process's own windows entered (true) or left (false) full-screen mode.
    // Delivered on the run loop.
    [[nodiscard]] virtual Subscription onOwnWindowFullScreenChanged(std::function<void(bool)> observer) = 0;

    // Opens a URL (https:, mailto:) with the user's preferred application. False when nothing
    // could be asked to open it.
    virtual bool openUrl(const std::string& url) = 0;
};

// ---------------------------------------------------------------------------------------------
// The user's presence: idle time, the session's lock, the machine's sleep

class IdleMonitor {
public:
    virtual ~IdleMonitor() = default;

    // Whether the session tells how long the user has left keyboard and pointer alone. When it
    // does not, `idleSeconds` is none and watches never report.
    virtual bool isAvailable() const = 0;
    // Seconds since the user's last keyboard or pointer input; none when unknown.
    virtual std::optional<double> idleSeconds() const = 0;
    // Reports the user going idle and coming back, from events of the display server (an alarm
    // it sets off itself), never by polling. `onIdle` runs once the user has been idle for
    // `seconds` (at least 1), with the idle seconds at that moment; `onActive` at their first
    // input after that. Then the watch waits for the next idle period of `seconds`. A watch
    // made while the user already is idle that long reports `onIdle` soon after. Delivered on
    // the run loop; dropping the subscription removes the alarms.
    [[nodiscard]] virtual Subscription watchIdle(double seconds,
                                                 std::function<void(double idleSeconds)> onIdle,
                                                 std::function<void()> onActive) = 0;
};

// The login session this process runs in, as the session manager (logind) knows it.
class SessionMonitor {
public:
    virtual ~SessionMonitor() = default;

    // Whether the session's screen is locked at this moment (false when nobody can tell).
    virtual bool isLocked() const = 0;
    // The lock was taken (true) or released (false). Delivered on the run loop, once per change.
    [[nodiscard]] virtual Subscription onLockedChanged(std::function<void(bool locked)> observer) = 0;
    // The machine is about to sleep. Delivered on the run loop; it may only be seen after the
    // machine woke up again (the process can be frozen before it is delivered).
    [[nodiscard]] virtual Subscription onWillSleep(std::function<void()> observer) = 0;
    // The machine has woken up, after `sleptSeconds` asleep (measured by the system's clocks,
    // whatever the wall clock did meanwhile). Delivered on the run loop.
    [[nodiscard]] virtual Subscription onDidWake(std::function<void(double sleptSeconds)> observer) = 0;
};

// For sessions (or machines) that give no such information: never idle, never locked, never
// asleep.
class NoIdleMonitor final : public IdleMonitor {
public:
    bool isAvailable() const override { return false; }
    std::optional<double> idleSeconds() const override { return std::nullopt; }
    [[nodiscard]] Subscription watchIdle(double, std::function<void(double)>, std::function<void()>) override
    {
        return {};
    }
};

class NoSessionMonitor final : public SessionMonitor {
public:
    bool isLocked() const override { return false; }
    [[nodiscard]] Subscription onLockedChanged(std::function<void(bool)>) override { return {}; }
    [[nodiscard]] Subscription onWillSleep(std::function<void()>) override { return {}; }
    [[nodiscard]] Subscription onDidWake(std::function<void(double)>) override { return {}; }
};

// ---------------------------------------------------------------------------------------------
// Sound recording (who uses a microphone)

// An application with a recording stream open on the sound server, as it names itself there.
struct RecordingApplication {
    std::int64_t processIdentifier = 0;         // 0 when unknown
    std::optional<std::string> name{};          // application.name, e.g. "Firefox"
    std::optional<std::string> binary{};        // application.process.binary, e.g. "firefox"
    std::optional<std::string> applicationId{}; // application.id, e.g. "org.mozilla.firefox"
    friend bool operator==(const RecordingApplication&, const RecordingApplication&) = default;
};

class SoundRecording {
public:
    virtual ~SoundRecording() = default;

    // The applications recording at this moment (one entry per stream); empty without a sound
    // server.
    virtual std::vector<RecordingApplication> recordingApplications() const = 0;
    // The list changed: a stream opened or closed, the sound server went away (the list is
    // empty then) or came back. Delivered on the run loop; several changes may come as one.
    [[nodiscard]] virtual Subscription onRecordingChanged(std::function<void()> observer) = 0;
};

class NoSoundRecording final : public SoundRecording {
public:
    std::vector<RecordingApplication> recordingApplications() const override { return {}; }
    [[nodiscard]] Subscription onRecordingChanged(std::function<void()>) override { return {}; }
};

// ---------------------------------------------------------------------------------------------
// User notifications

// Action identifiers the system uses for a response that is not one of the category's actions.
namespace notificationAction {
inline constexpr const char* defaultAction = "default"; // the user clicked the notification
inline constexpr const char* dismiss = "dismiss";       // the user closed it
} // namespace notificationAction

struct NotificationAction {
    std::string identifier{}; // e.g. "SKIP_BREAK"
    std::string title{};      // e.g. "Skip"
    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

struct NotificationCategory {
    std::string identifier{}; // e.g. "BREAK_REMINDER"
    std::vector<NotificationAction> actions{};
    friend bool operator==(const NotificationCategory&, const NotificationCategory&) = default;
};

struct NotificationRequest {
    std::string identifier{};
    std::string title{};
    std::string body{};
    std::string categoryIdentifier{}; // its actions come from the registered category
    bool playsSound = false;
    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

struct NotificationResponse {
    std::string notificationIdentifier{};
    std::string actionIdentifier{}; // a category action's identifier, or a `notificationAction`
    friend bool operator==(const NotificationResponse&, const NotificationResponse&) = default;
};

struct NotificationAuthorizationOptions {
    bool alert = false;
    bool sound = false;
    bool badge = false;
    friend bool operator==(const NotificationAuthorizationOptions&,
                           const NotificationAuthorizationOptions&) = default;
};

struct NotificationPresentationOptions {
    bool banner = false;
    bool sound = false;
    friend bool operator==(const NotificationPresentationOptions&,
                           const NotificationPresentationOptions&) = default;
};

class UserNotifications {
public:
    virtual ~UserNotifications() = default;

    // Replaces the whole set of registered categories.
    virtual void setNotificationCategories(std::vector<NotificationCategory> categories) = 0;
    // How a notification is shown while this application is in front (a system that always
    // shows notifications may ignore it).
    virtual void setForegroundPresentationOptions(NotificationPresentationOptions options) = 0;
    // Asks for permission to show notifications. `completion` runs once, on the run loop, with
    // whether permission is granted and the error if asking failed (no notification service).
    virtual void requestAuthorization(
        NotificationAuthorizationOptions options,
        std::function<void(bool granted, const std::optional<PlatformError>& error)> completion) = 0;
    // Shows a notification; failures are absorbed (the system simply shows nothing).
    virtual void present(const NotificationRequest& request) = 0;
    // The user acted on one of this process's notifications. The observer must call
    // `completion` once it has handled the response. Delivered on the run loop.
    [[nodiscard]] virtual Subscription
    onResponse(std::function<void(const NotificationResponse& response, std::function<void()> completion)>
                   observer) = 0;
};

// ---------------------------------------------------------------------------------------------
// Location (one coarse fix, about a kilometre)

enum class LocationAuthorization {
    notDetermined = 0,
    restricted = 1, // no location service on this machine, or policy forbids it
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

struct Location {
    double latitude = 0;           // degrees, -90..90
    double longitude = 0;          // degrees, -180..180
    double horizontalAccuracy = 0; // metres
    TimePoint timestamp{};
    friend bool operator==(const Location&, const Location&) = default;
};

class LocationManager {
public:
    virtual ~LocationManager() = default;

    virtual LocationAuthorization authorizationStatus() const = 0;
    // Asks the user (or the system's policy) for permission; the answer arrives as an
    // authorisation report. Asking again is allowed; the system decides whether to prompt.
    virtual void requestWhenInUseAuthorization() = 0;
    // Start and stop delivering fixes. Without authorisation starting delivers nothing.
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;

    // New fixes, oldest first (never an empty list from a real backend, but observers must
    // tolerate one). Delivered on the run loop.
    [[nodiscard]] virtual Subscription
    onLocationsUpdated(std::function<void(const std::vector<Location>&)> observer) = 0;
    // Delivered on the run loop; the last fix stays valid.
    [[nodiscard]] virtual Subscription onError(std::function<void(const PlatformError&)> observer) = 0;
    // Every change of `authorizationStatus`, and once for each new observer right after it
    // subscribes (one run-loop turn later) with the status at that moment.
    [[nodiscard]] virtual Subscription
    onAuthorizationChanged(std::function<void(LocationAuthorization)> observer) = 0;
};

// ---------------------------------------------------------------------------------------------
// Login item (start at login)

enum class LoginItemStatus {
    notRegistered,
    enabled,
    requiresApproval,
    notFound,
};

class LoginItems {
public:
    virtual ~LoginItems() = default;

    // The system's present record for this application.
    virtual LoginItemStatus status() const = 0;
    // Make the application start at login. None on success, else the error (its description is
    // printed after "Failed to enable launch at login: ").
    virtual std::optional<PlatformError> registerLoginItem() = 0;
    // Stop it starting at login. None on success, else the error.
    virtual std::optional<PlatformError> unregisterLoginItem() = 0;
};

// ---------------------------------------------------------------------------------------------
// Software updates

enum class UpdateCheck {
    userInitiated,   // a check the user asked for (it shows its own progress and result)
    background,      // a scheduled check
    informationOnly, // a probe without installing
};

class Updater {
public:
    virtual ~Updater() = default;

    // Starts the updater's schedule. None on success; callers drop the error.
    virtual std::optional<PlatformError> startUpdater() = 0;
    // A user-initiated check; the updater shows its own windows.
    virtual void checkForUpdates() = 0;

    virtual bool canCheckForUpdates() const = 0;
    // Delivers the current value at once (synchronously), then every change on the run loop.
    [[nodiscard]] virtual Subscription sinkCanCheckForUpdates(std::function<void(bool)> observer) = 0;

    // The two settings the updater stores itself.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;

    // Whether updates found by scheduled checks are announced gently (without stealing focus).
    virtual void setSupportsGentleScheduledUpdateReminders(bool value) = 0;
    // A build whose updates come with the distribution's packages: the update controls say so
    // instead of offering the two automatic settings.
    virtual bool updatesComeFromDistribution() const { return false; }
    // An update cycle finished, with the kind of check and the error if it failed. Delivered
    // on the run loop.
    [[nodiscard]] virtual Subscription onUpdateCycleFinished(
        std::function<void(UpdateCheck check, const std::optional<PlatformError>& error)> observer) = 0;
};

// ---------------------------------------------------------------------------------------------
// HTTP

struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    double timeoutSeconds = 60;
    // False: a redirect is the answer (its 3xx status), not followed to where it points.
    bool followRedirects = true;
    friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

struct HttpResult {
    std::optional<PlatformError> transportError{}; // set when no response arrived (timeout, refused)
    std::optional<int> statusCode{};               // the response's status, when there was one
    std::string body{};
    friend bool operator==(const HttpResult&, const HttpResult&) = default;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Starts one request at once. `completion` runs exactly once, on the run loop (never
    // inside `send`), with either a transport error or a response. A URL that cannot be used
    // (unparsable, plain HTTP to a remote host) completes with a transport error.
    virtual void send(const HttpRequest& request, std::function<void(const HttpResult&)> completion) = 0;
};

// ---------------------------------------------------------------------------------------------
// Windows: screens and break overlays

// Window levels, lowest first.
namespace windowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int screenSaver = 1000; // above everything, full-screen applications included
} // namespace windowLevel

enum class TimingFunction {
    linear,
    easeIn,
    easeOut,
    easeInEaseOut,
};

// A window this process shows. Destroying the object destroys the window.
class Window {
public:
    virtual ~Window() = default;

    // Orders the window to the front, makes it the key window and activates this application
    // (taking focus from others) so that its key monitors see key-downs.
    virtual void show() = 0;
    // Hides the window; it can be shown again.
    virtual void close() = 0;
};

// What an overlay window shows. The backend builds the view; the controller supplies the
// actions its buttons call.
struct OverlayContent {
    enum class Kind { breakOverlay };
    Kind kind = Kind::breakOverlay;
    std::function<void()> onSkip{};
    std::function<void()> onSnooze{};
};

// A borderless, non-opaque window covering a screen, on every virtual desktop, receiving the
// mouse, without shadow, able to take keyboard focus.
class OverlayWindow : public Window {
public:
    // Sets the window's opacity at once (stopping a running fade, whose completion is dropped).
    virtual void setAlpha(double alpha) = 0;
    // Fades the opacity to `alpha` over `duration` seconds. `completion` (may be empty) runs
    // on the run loop once the fade has ended, never inside this call. A new fade or
    // `setAlpha` replaces a running fade and drops its completion; so does destroying the
    // window.
    virtual void animateAlpha(double alpha, double duration, TimingFunction timing,
                              std::function<void()> completion) = 0;
};

struct Screen {
    std::string name{}; // unique among the present screens (on X11 the output name)
    Rect frame{};       // the full frame, panels and docks included
    friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
public:
    virtual ~Screens() = default;

    // The present screens, the primary one first.
    virtual std::vector<Screen> screens() const = 0;
    // Creates (without showing) an overlay window with the given frame, level and content,
    // at alpha 1.
    virtual std::unique_ptr<OverlayWindow> createOverlayWindow(const Rect& frame, int level,
                                                               OverlayContent content) = 0;
    // Sees every key-down delivered to this application's windows, on the run loop, before the
    // window does. The handler returns true to consume the event (the window never sees it),
    // false to let it go on. Monitors run in the order they were added; a consumed event
    // reaches no later monitor.
    [[nodiscard]] virtual Subscription
    addLocalKeyDownMonitor(std::function<bool(const KeyEvent&)> handler) = 0;
};

// ---------------------------------------------------------------------------------------------
// The application's own surfaces: tray item, popover, onboarding and preferences windows

class StatusItem {
public:
    virtual ~StatusItem() = default;

    // Shows the named symbol ("eye", "leaf", "sparkles") as a monochrome image that follows
    // the panel's colour, with `accessibilityDescription` as its name for assistive tools.
    // False, and the item left without an image, when no such symbol exists.
    virtual bool setImage(const std::string& symbolName, const std::string& accessibilityDescription) = 0;
    // The user clicked the item. Delivered on the run loop.
    [[nodiscard]] virtual Subscription onClicked(std::function<void()> observer) = 0;
};

// The popup of quick controls under the status item. It closes by itself when the user clicks
// elsewhere.
class Popover {
public:
    virtual ~Popover() = default;

    virtual bool isShown() const = 0;
    // Builds fresh content (no view state survives from an earlier opening), shows it anchored
    // under the status item (or at the pointer when the tray gives no position) and gives it
    // keyboard focus.
    virtual void show() = 0;
    virtual void close() = 0;
};

struct WindowOptions {
    std::string title{};
    double width = 0; // content size in points
    double height = 0;
    int level = windowLevel::normal;
    bool closable = true;
    bool centred = true;
    friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

class ApplicationShell {
public:
    virtual ~ApplicationShell() = default;

    // The item in the desktop's tray; null when the desktop has no tray.
    virtual std::unique_ptr<StatusItem> createStatusItem() = 0;
    // A tray appeared (a panel that started after this process, or one restarted). Delivered
    // on the run loop; `createStatusItem` then makes an item there.
    [[nodiscard]] virtual Subscription onTrayAvailable(std::function<void()> observer) = 0;
    // The popover of the status item, `width` × `height` points.
    virtual std::unique_ptr<Popover> createPopover(double width, double height) = 0;
    // The first-launch window (not shown yet). `onComplete` runs, on the run loop, when the
    // user finishes the onboarding; closing the window with its close button does not run it
    // but runs `onClosed` (on the run loop) instead. Neither runs for `Window::close`.
    virtual std::unique_ptr<Window> createOnboardingWindow(const WindowOptions& options,
                                                           std::function<void()> onComplete,
                                                           std::function<void()> onClosed) = 0;
    // Opens (or brings to the front) the preferences window and activates the application.
    virtual void showPreferences() = 0;
    // Asks the application to quit; the termination sequence runs once the run loop returns.
    virtual void requestTermination() = 0;
};

// ---------------------------------------------------------------------------------------------

// One implementation of every facility. `main` (or a test) builds the backends, fills a
// Platform and installs it with `setCurrent`; the services' `shared()` accessors read it.
struct Platform {
    DisplayServer& displayServer;
    Backlight& backlight;
    ColorFilter& colorFilter;
    KeyTap& keyTap;
    Workspace& workspace;
    UserNotifications& userNotifications;
    LocationManager& locationManager;
    LoginItems& loginItems;
    Updater& updater;
    HttpClient& httpClient;
    Screens& screens;
    ApplicationShell& applicationShell;
    IdleMonitor& idleMonitor;
    SessionMonitor& sessionMonitor;
    SoundRecording& soundRecording;

    // The installed platform. Calling it before one is installed is a programming error: it
    // prints a line to standard error and aborts.
    static Platform& current();
    // Installs `platform` (not owned; it must outlive every user), or clears with nullptr.
    static void setCurrent(Platform* platform);
};

} // namespace quilo
