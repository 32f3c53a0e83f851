// SPDX-License-Identifier: GPL-3.0-or-later
// Qt Quick Test over the module's views. Each test file gets its own engine and, through the
// "QuiloTest" singleton, its own settings store, break state and simulated updater behind the
// view models the views bind to, and the application palettes the views are checked under.
#include "app/QtRunLoop.h"
#include "base/VirtualRunLoop.h"
#include "colour/LocationService.h"
#include "core/LaunchAtLoginService.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimHttpClient.h"
#include "platform/sim/SimLocationManager.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimUpdater.h"
#include "platform/sim/SimWorkspace.h"
#include "ui/AboutModel.h"
#include "ui/BreakStatisticsModel.h"
#include "ui/BreakTimerModel.h"
#include "ui/DesktopNotesModel.h"
#include "ui/FeedbackModel.h"
#include "ui/LaunchAtLoginModel.h"
#include "ui/OnboardingModel.h"
#include "ui/OverlayActions.h"
#include "ui/PopoverModel.h"
#include "ui/SettingsModel.h"
#include "ui/QuickViews.h"
#include "ui/UpdateWindowModel.h"
#include "ui/UpdatesModel.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuickTest/quicktest.h>

#include <memory>

namespace quilo {

namespace {

// A palette from its window, text, base, highlight and highlighted-text colours, with the
// disabled text the desktop gives.
QPalette paletteOf(const char* window, const char* text, const char* base, const char* highlight,
                   const char* highlightedText, const char* disabledText)
{
    const QColor windowColor{window};
    const QColor textColor{text};
    QPalette palette(textColor, windowColor, windowColor.lighter(130), windowColor.darker(130),
                     windowColor.darker(110), textColor, textColor, QColor{base}, windowColor);
    palette.setColor(QPalette::Highlight, QColor{highlight});
    palette.setColor(QPalette::HighlightedText, QColor{highlightedText});
    palette.setColor(QPalette::PlaceholderText, QColor{disabledText});
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor{disabledText});
    return palette;
}

} // namespace

class Fixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* settings READ settings CONSTANT)
    Q_PROPERTY(QObject* breakTimer READ breakTimer CONSTANT)
    Q_PROPERTY(QObject* popover READ popover NOTIFY popoverChanged)
    Q_PROPERTY(QObject* launchAtLogin READ launchAtLogin CONSTANT)
    Q_PROPERTY(QObject* statistics READ statistics CONSTANT)
    Q_PROPERTY(QObject* about READ about CONSTANT)
    Q_PROPERTY(QObject* updates READ updates CONSTANT)
    Q_PROPERTY(QObject* feedback READ feedback NOTIFY popoverChanged)
    Q_PROPERTY(QObject* overlayActions READ overlayActions CONSTANT)
    Q_PROPERTY(QObject* updateWindow READ updateWindow CONSTANT)
    Q_PROPERTY(QObject* onboarding READ onboarding NOTIFY onboardingChanged)
    Q_PROPERTY(int onboardingCompletions MEMBER m_completions NOTIFY countsChanged)
    Q_PROPERTY(int locationRequests READ locationRequests NOTIFY countsChanged)
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
    Q_PROPERTY(int preferencesRequests MEMBER m_preferences NOTIFY countsChanged)
    Q_PROPERTY(int quitRequests MEMBER m_quits NOTIFY countsChanged)
    Q_PROPERTY(int updateChecks READ updateChecks NOTIFY countsChanged)
    Q_PROPERTY(int skips MEMBER m_skips NOTIFY countsChanged)
    Q_PROPERTY(int snoozes MEMBER m_snoozes NOTIFY countsChanged)

public:
    Fixture()
    {
        m_overlayActions = std::make_unique<OverlayActions>(
            [this] {
                ++m_skips;
                emit countsChanged();
            },
            [this] {
                ++m_snoozes;
                emit countsChanged();
            });
        reset();
    }

    QObject* settings() { return &m_settingsModel; }
    QObject* breakTimer() { return &m_breakTimerModel; }
    QObject* popover() { return m_popover.get(); }
    QObject* launchAtLogin() { return &m_launchAtLoginModel; }
    QObject* statistics() { return &m_statisticsModel; }
    QObject* about() { return &m_aboutModel; }
    QObject* updates() { return &m_updatesModel; }
    QObject* feedback() { return m_feedback.get(); }
    QObject* overlayActions() { return m_overlayActions.get(); }
    QObject* updateWindow() { return &m_updateWindow; }

    // The update window showing a release on offer ("available"), its download under way
    // ("downloading") or a failed check ("failed").
    Q_INVOKABLE void setUpdateState(const QString& kind)
    {
        using Kind = UpdatePromptState::Kind;
        if (kind == QLatin1String("downloading"))
            m_updateWindow.setState({.kind = Kind::downloading, .version = "1.10", .progress = 0.4});
        else if (kind == QLatin1String("failed"))
            m_updateWindow.setState(
                {.kind = Kind::failed, .message = "The update feed is not signed with Quilo's release key."});
        else
            m_updateWindow.setState({.kind = Kind::available,
                                     .version = "1.10",
                                     .build = "112",
                                     .releaseNotesUrl = "https://quilo.app/releases/1.10"});
    }
    QObject* onboarding() { return m_onboarding.get(); }
    int locationRequests() const { return m_locationManager.authorizationRequests(); }
    // Where the views' pictures go for a person to look at (the build tree), empty for none.
    QString screenshotDir() const
    {
        const QString dir = qEnvironmentVariable("QUILO_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QDir().mkpath(dir);
        return dir;
    }

    // The window's pixels under `item` as drawn now, in device pixels (TestCase.grabImage crops
    // a scaled window by its unscaled coordinates).
    static QImage pixelsUnder(QQuickItem* item)
    {
        if (!item || !item->window())
            return {};
        const QImage window = item->window()->grabWindow();
        // The software renderer's grab is in device pixels but not marked as such.
        const qreal ratio = item->window()->effectiveDevicePixelRatio();
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRect pixels = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect();
        return window.copy(pixels.intersected(window.rect()));
    }

    // The colour found most often under `item`.
    Q_INVOKABLE QColor commonColorUnder(QQuickItem* item) const
    {
        const QImage image = pixelsUnder(item);
        QHash<QRgb, int> counts;
        QRgb common = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (++counts[pixel] > counts.value(common))
                    common = pixel;
            }
        }
        return QColor::fromRgba(common);
    }

    Q_INVOKABLE bool savePicture(QQuickItem* item, const QString& path) const
    {
        return pixelsUnder(item).save(path);
    }

    // The application palette as a desktop sets it: "light" (Qt's own), "dark" or
    // "highContrast" (white on black, the Windows high-contrast colours).
    Q_INVOKABLE void setPalette(const QString& name)
    {
        static const QPalette light = QGuiApplication::palette();
        if (name == QLatin1String("dark"))
            QGuiApplication::setPalette(
                paletteOf("#2a2e32", "#fcfcfc", "#1b1e20", "#3daee9", "#fcfcfc", "#6e7175"));
        else if (name == QLatin1String("highContrast"))
            QGuiApplication::setPalette(
                paletteOf("#000000", "#ffffff", "#000000", "#1aebff", "#000000", "#3ff23f"));
        else
            QGuiApplication::setPalette(light);
    }
    int updateChecks() const { return m_updater.checkCount(); }

    // Fresh defaults and a fresh popover model, as at each opening of the popover.
    Q_INVOKABLE void reset()
    {
        m_settings.resetToDefaults();
        m_state = BreakState::idle();
        m_statistics = BreakStatistics{};
        m_loginItems.setRegisterError(std::nullopt);
        m_loginItems.setUnregisterError(std::nullopt);
        if (m_launchAtLogin.isEnabled.get())
            m_launchAtLogin.disable();
        m_grayscaleAvailable = true;
        m_settingsModel.setDesktopScheduleName({});
        DesktopNotesModel::instance().show({});
        m_preferences = m_quits = m_skips = m_snoozes = m_completions = 0;
        setCanCheckForUpdates(true);
        m_feedback = std::make_unique<FeedbackModel>(m_http, "https://feedback.quilo.test");
        m_updater.setAutomaticallyChecksForUpdates(true);
        m_updater.setAutomaticallyDownloadsUpdates(false);
        renewPopover();
        m_locationManager.setAnswerToRequest(std::nullopt);
        m_locationManager.changeAuthorization(LocationAuthorization::notDetermined);
        m_reduceMotion = false;
        m_onboarding = std::make_unique<OnboardingModel>(
            OnboardingModel::Inputs{m_settings, m_location, m_reduceMotion}, [this] {
                ++m_completions;
                emit countsChanged();
            });
        m_loop.runPosted();
        emit onboardingChanged();
        emit countsChanged();
    }

    // A popover model as the next opening makes it.
    void renewPopover()
    {
        m_popover = std::make_unique<PopoverModel>(
            m_updater, PopoverModel::Actions{[this] {
                                                 ++m_preferences;
                                                 emit countsChanged();
                                             },
                                             [this] {
                                                 ++m_quits;
                                                 emit countsChanged();
                                             },
                                             [this] { return m_grayscaleAvailable; }});
        emit popoverChanged();
    }

    // The location manager's answers: the status it reports next (posted, like the system's
    // own reports), and the answer it gives to every later request (-1: none, the request
    // stays unanswered).
    Q_INVOKABLE void reportLocationAuthorization(int status)
    {
        m_locationManager.changeAuthorization(static_cast<LocationAuthorization>(status));
        m_loop.runPosted();
    }
    Q_INVOKABLE void answerLocationRequestsWith(int status)
    {
        m_locationManager.setAnswerToRequest(
            status < 0 ? std::nullopt : std::optional(static_cast<LocationAuthorization>(status)));
    }
    // Reports posted on the simulated run loop reach their observers.
    Q_INVOKABLE void runPosted() { m_loop.runPosted(); }
    // The login-item record refuses every registration.
    Q_INVOKABLE void setReduceMotion(bool value) { m_reduceMotion = value; }
    Q_INVOKABLE QString activeProfileId() const
    {
        const auto id = m_settings.activeProfileId.get();
        return QString::fromStdString(id ? id->toString() : std::string());
    }
    Q_INVOKABLE int breakIntervalMinutes() const
    {
        return static_cast<int>(m_settings.breakIntervalMinutes.get());
    }

    // The break timer's state as the timer publishes it.
    Q_INVOKABLE void setCounting(double t) { m_state = BreakState::counting(t); }
    Q_INVOKABLE void setActive(double t) { m_state = BreakState::active(t); }
    Q_INVOKABLE void setPausedForMeeting() { m_state = BreakState::paused(PauseReason::meeting); }
    Q_INVOKABLE void setPausedByUser() { m_state = BreakState::paused(PauseReason::userPaused); }
    Q_INVOKABLE void setSnoozed() { m_state = BreakState::snoozed(TimePoint{}); }
    Q_INVOKABLE void setSnoozedFor(double seconds)
    {
        m_state = BreakState::snoozed(BreakTimerModel::systemNow() + Seconds(seconds));
    }
    Q_INVOKABLE void setIdle() { m_state = BreakState::idle(); }

    // The break timer's counters after some breaks have ended.
    Q_INVOKABLE void setStatistics(int completed, int skipped, int snoozed)
    {
        m_statistics = BreakStatistics{.totalBreaks = completed + skipped + snoozed,
                                       .completedBreaks = completed,
                                       .skippedBreaks = skipped,
                                       .snoozedBreaks = snoozed,
                                       .totalBreakTime = 20.0 * completed};
    }
    // The system refuses (or accepts again) to register and unregister the login item.
    Q_INVOKABLE void setLoginItemsFail(bool fail)
    {
        const auto error =
            fail ? std::optional<PlatformError>(PlatformError{"refused by the test", 1}) : std::nullopt;
        m_loginItems.setRegisterError(error);
        m_loginItems.setUnregisterError(error);
    }
    Q_INVOKABLE bool loginItemRegistered() const { return m_loginItems.status() == LoginItemStatus::enabled; }
    // A value written into the settings by hand (or another program), unchecked.
    Q_INVOKABLE void storeRaw(const QString& key, const QVariant& value)
    {
        const std::string name = key.toStdString();
        if (name == "breakIntervalMinutes")
            m_settings.breakIntervalMinutes = value.toLongLong();
        else if (name == "unifiedBrightness")
            m_settings.unifiedBrightness = value.toDouble();
        else if (name == "colorTemperatureNight")
            m_settings.colorTemperatureNight = value.toLongLong();
        else if (name == "breakHeadsUpSeconds")
            m_settings.breakHeadsUpSeconds = value.toLongLong();
    }

    // What the session's desktop keeps for itself, as the views show it (the `Desktop` singleton).
    Q_INVOKABLE void setDesktopNotes(const QString& brightness, const QString& warmth, const QString& eyeRelief)
    {
        DesktopNotesModel::instance().show({brightness.toStdString(), warmth.toStdString(), eyeRelief.toStdString()});
    }

    // Whether the display has a colour matrix, as the next opening of the popover finds it.
    Q_INVOKABLE void setGrayscaleAvailable(bool value)
    {
        m_grayscaleAvailable = value;
        renewPopover();
    }

    // The desktop whose night-light schedule Quilo may take over, for views made after this
    // ("Plasma" on KDE; empty elsewhere, as after reset).
    Q_INVOKABLE void setDesktopScheduleName(const QString& name) { m_settingsModel.setDesktopScheduleName(name); }

    // The feedback requests sent so far, and the answer to the last one.
    Q_INVOKABLE int feedbackRequests() const { return static_cast<int>(m_http.requests().size()); }
    Q_INVOKABLE QString lastFeedbackBody() const
    {
        return m_http.requests().empty() ? QString() : QString::fromStdString(m_http.requests().back().body);
    }
    Q_INVOKABLE void answerFeedback(int status)
    {
        m_http.complete(m_http.requests().size() - 1, HttpResult{.statusCode = status});
        m_loop.runPosted();
    }
    Q_INVOKABLE void failFeedback(const QString& description)
    {
        m_http.complete(m_http.requests().size() - 1,
                        HttpResult{.transportError = PlatformError{description.toStdString(), 1}});
        m_loop.runPosted();
    }
    // The addresses handed to the desktop to open.
    Q_INVOKABLE QStringList openedUrls() const
    {
        QStringList urls;
        for (const std::string& url : m_workspace.openedUrls())
            urls.append(QString::fromStdString(url));
        return urls;
    }
    // The updater's own flags, changed behind the tab's back.
    Q_INVOKABLE void setUpdaterFlags(bool check, bool download)
    {
        m_updater.setAutomaticallyChecksForUpdates(check);
        m_updater.setAutomaticallyDownloadsUpdates(download);
    }
    Q_INVOKABLE bool updaterChecks() const { return m_updater.automaticallyChecksForUpdates(); }
    Q_INVOKABLE bool updaterDownloads() const { return m_updater.automaticallyDownloadsUpdates(); }

    // The settings changed from elsewhere (the brightness keys, a profile).
    Q_INVOKABLE void setBrightness(double value) { m_settings.unifiedBrightness = value; }
    Q_INVOKABLE void setGrayscale(bool value) { m_settings.grayscaleEnabled = value; }
    Q_INVOKABLE void setBreakDuration(int seconds) { m_settings.breakDurationSeconds = seconds; }

    // The update framework's can-check flag, delivered to its observers.
    Q_INVOKABLE void setCanCheckForUpdates(bool value)
    {
        m_updater.setCanCheckForUpdates(value);
        m_loop.runPosted();
    }

signals:
    void popoverChanged();
    void onboardingChanged();
    void countsChanged();

private:
    DefaultsDomain m_domain{std::make_shared<MemoryDefaultsStorage>()};
    SettingsManager m_settings{m_domain};
    Published<BreakState> m_state{BreakState::idle()};
    VirtualRunLoop m_loop;
    SimUpdater m_updater{m_loop};
    SettingsModel m_settingsModel{m_settings};
    // The snooze's status line follows the real clock, as in the application.
    QtRunLoop m_clock;
    BreakTimerModel m_breakTimerModel{BreakTimerSource::of(m_state, m_clock)};
    // The views under test are on screen.
    Subscription m_breakTimerShown = m_breakTimerModel.show();
    SimLoginItems m_loginItems;
    LaunchAtLoginService m_launchAtLogin{m_loginItems};
    LaunchAtLoginModel m_launchAtLoginModel{m_launchAtLogin};
    Published<BreakStatistics> m_statistics{BreakStatistics{}};
    BreakStatisticsModel m_statisticsModel{m_statistics};
    SimWorkspace m_workspace{m_loop};
    AboutModel m_aboutModel{m_workspace, {"1.4", "27", "https://quilo.app", "support@quilo.app"}};
    UpdatesModel m_updatesModel{m_updater};
    SimHttpClient m_http{m_loop};
    std::unique_ptr<FeedbackModel> m_feedback;
    std::unique_ptr<PopoverModel> m_popover;
    std::unique_ptr<OverlayActions> m_overlayActions;
    UpdateWindowModel m_updateWindow{UpdateWindowModel::Actions{}};
    bool m_grayscaleAvailable = true;
    SimLocationManager m_locationManager{m_loop};
    LocationService m_location{m_locationManager, m_settings};
    Published<bool> m_reduceMotion{false};
    std::unique_ptr<OnboardingModel> m_onboarding;
    int m_completions = 0;
    int m_preferences = 0;
    int m_quits = 0;
    int m_skips = 0;
    int m_snoozes = 0;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerQuiloQmlModule();
        qmlRegisterSingletonType<Fixture>("QuiloTest", 1, 0, "Fixture",
                                          [](QQmlEngine*, QJSEngine*) -> QObject* { return new Fixture; });
    }
    void qmlEngineAvailable(QQmlEngine* engine) { prepareQmlEngine(*engine); }
};

} // namespace quilo

QUICK_TEST_MAIN_WITH_SETUP(quilo_ui, quilo::Setup)

#include "QuickTestMain.moc"
