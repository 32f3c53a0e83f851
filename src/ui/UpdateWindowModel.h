// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/UpdatePrompt.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quilo {

// What the update window shows for one state of the updater, and its buttons' actions.
class UpdateWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the update window")
    // "checking", "available", "upToDate", "failed", "downloadFailed", "downloading",
    // "downloaded", "fromDistribution"
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // 0…1, or -1 while the size is unknown (or nothing is being fetched).
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY changed)
    Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes NOTIFY changed)
    Q_PROPERTY(bool hasSavedFile READ hasSavedFile NOTIFY changed)

public:
    struct Actions {
        std::function<void()> download{};
        std::function<void()> close{};
        // Opens an address (the release notes, the download's folder); false when nothing could.
        std::function<bool(const QString&)> openUrl{};
    };

    explicit UpdateWindowModel(Actions actions, QObject* parent = nullptr);

    void setState(const UpdatePromptState& state);
    const UpdatePromptState& state() const { return m_state; }

    QString kind() const;
    QString title() const;
    QString detail() const;
    bool busy() const;
    double progress() const { return m_state.progress; }
    bool canDownload() const { return m_state.kind == UpdatePromptState::Kind::available; }
    bool hasReleaseNotes() const;
    bool hasSavedFile() const { return m_state.kind == UpdatePromptState::Kind::downloaded; }

    Q_INVOKABLE void download();
    Q_INVOKABLE void openReleaseNotes();
    Q_INVOKABLE void showSavedFile();
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    Actions m_actions;
    UpdatePromptState m_state;
};

} // namespace quilo
