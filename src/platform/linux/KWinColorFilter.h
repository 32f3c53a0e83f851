// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace quilo {

// Eye Relief on KDE Plasma: KWin's colour-blindness correction effect in its monochrome mode.
// The effect's settings are the `[Effect-colorblindnesscorrection]` group of kwinrc (`Mode`: 0
// protanopia, 1 deuteranopia, 2 tritanopia, 3 monochrome; `Intensity` 0..1); the effect is
// loaded, reconfigured and unloaded over `org.kde.KWin` `/Effects` (`org.kde.kwin.Effects`).
//
// - Available where KWin can run the effect (`isEffectSupported`: it needs OpenGL compositing)
//   and has the monochrome mode, which came with KWin 6.3 (the version from KWin's
//   `supportInformation`; an older KWin would take mode 3 for protanopia). Otherwise
//   unavailable, with a few words saying why (`unavailableReason`), and every setter does
//   nothing.
// - On: Mode=3 and Intensity=1 are written (the file edited in place, `KConfigText`), KWin's
//   configuration watcher is told, the effect is loaded if it is not, and reconfigured. Off: the
//   two keys get back what they held before, and the effect is unloaded, unless the user had it
//   loaded for a correction of their own, which is then reconfigured back to it.
// - What the two keys held before, and whether the effect was loaded, are also kept in a file of
//   Quilo's beside its settings until Eye Relief goes off (`savedPath()`), so that after a Quilo
//   that did not quit the next one still gives the user's own correction back.
// - The state is read once at start (blocking, 2 s per call at most) and then kept here: every
//   later call to KWin is asynchronous, and a failure is one line on standard error.
class KWinColorFilter final : public ColorFilter {
public:
    static constexpr const char* effectName = "colorblindnesscorrection";
    static constexpr int monochromeMode = 3;
    static constexpr int firstMajor = 6, firstMinor = 3;
    static constexpr int callTimeoutMs = 2000;

    // `configPath` empty: $XDG_CONFIG_HOME/kwinrc.
    explicit KWinColorFilter(QDBusConnection connection = QDBusConnection::sessionBus(),
                             QString configPath = {});
    ~KWinColorFilter() override;
    KWinColorFilter(const KWinColorFilter&) = delete;
    KWinColorFilter& operator=(const KWinColorFilter&) = delete;

    bool isAvailable() const override { return m_unavailable.isEmpty(); }
    bool isEnabled() const override { return m_enabled; }
    ColorFilterType filterType() const override { return m_type; }
    void setFilterType(ColorFilterType type) override;
    void setEnabled(bool enabled) override;

    // quilo/kwin-color-correction.saved in the folder of the configuration.
    const QString& savedPath() const { return m_savedPath; }

    // Why Eye Relief cannot work here, a few words for after "Unavailable: "; empty when it can.
    const QString& unavailableReason() const { return m_unavailable; }

private:
    QDBusMessage callNow(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments) const;
    void callLater(const QString& method);
    bool writeSettings(const std::optional<QString>& mode, const std::optional<QString>& intensity);

    QDBusConnection m_connection;
    QString m_path;
    QString m_savedPath;
    QString m_unavailable;
    bool m_enabled = false;
    ColorFilterType m_type = ColorFilterType::grayscale;
    // What Mode and Intensity held before Quilo switched monochrome on (none: absent), and
    // whether the effect was loaded then.
    struct Before {
        std::optional<QString> mode, intensity;
        bool loaded = false;
    };
    std::optional<Before> m_before;
    void save(const Before& before) const;
    std::optional<Before> saved(bool stillMonochrome) const;
    QObject m_context; // the replies' receiver
};

} // namespace quilo
