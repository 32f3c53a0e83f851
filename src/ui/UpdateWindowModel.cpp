// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UpdateWindowModel.h"

#include <QFileInfo>
#include <QUrl>

namespace quilo {
namespace {

using Kind = UpdatePromptState::Kind;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

UpdateWindowModel::UpdateWindowModel(Actions actions, QObject* parent)
    : QObject(parent), m_actions(std::move(actions))
{
}

void UpdateWindowModel::setState(const UpdatePromptState& state)
{
    m_state = state;
    emit changed();
}

QString UpdateWindowModel::kind() const
{
    switch (m_state.kind) {
    case Kind::checking:
        return QStringLiteral("checking");
    case Kind::available:
        return QStringLiteral("available");
    case Kind::upToDate:
        return QStringLiteral("upToDate");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::downloadFailed:
        return QStringLiteral("downloadFailed");
    case Kind::downloading:
        return QStringLiteral("downloading");
    case Kind::downloaded:
        return QStringLiteral("downloaded");
    case Kind::fromDistribution:
        break;
    }
    return QStringLiteral("fromDistribution");
}

QString UpdateWindowModel::title() const
{
    const QString version = text(m_state.version);
    switch (m_state.kind) {
    case Kind::checking:
        return QStringLiteral("Checking for updates…");
    case Kind::available:
        return QStringLiteral("Quilo %1 is available").arg(version);
    case Kind::upToDate:
        return QStringLiteral("You're up to date");
    case Kind::failed:
        return QStringLiteral("Could not check for updates");
    case Kind::downloadFailed:
        return QStringLiteral("The download failed");
    case Kind::downloading:
        return QStringLiteral("Downloading Quilo %1…").arg(version);
    case Kind::downloaded:
        return QStringLiteral("Quilo %1 is downloaded").arg(version);
    case Kind::fromDistribution:
        break;
    }
    return QStringLiteral("Updates come from your distribution");
}

QString UpdateWindowModel::detail() const
{
    switch (m_state.kind) {
    case Kind::checking:
        return QStringLiteral("Looking for a newer version of Quilo.");
    case Kind::available:
        return m_state.build.empty()
                   ? QStringLiteral(
                         "Download it, then open the file with your package manager to install it.")
                   : QStringLiteral(
                         "Version %1 (%2). Download it, then open the file with your package manager "
                         "to install it.")
                         .arg(text(m_state.version), text(m_state.build));
    case Kind::upToDate:
        return QStringLiteral("Quilo %1 is the newest version.").arg(text(m_state.version));
    case Kind::failed:
    case Kind::downloadFailed:
        return text(m_state.message);
    case Kind::downloading:
        return m_state.progress >= 0 ? QStringLiteral("%1% received, checking its signature once complete.")
                                           .arg(static_cast<int>(m_state.progress * 100))
                                     : QStringLiteral("Its signature is checked once it is complete.");
    case Kind::downloaded:
        return QStringLiteral("Its signature is verified. Saved as %1; open it with your package manager to "
                              "install it.")
            .arg(text(m_state.message));
    case Kind::fromDistribution:
        break;
    }
    return QStringLiteral("This copy of Quilo is updated with your system's packages. Your software updater "
                          "installs new versions.");
}

bool UpdateWindowModel::busy() const
{
    return m_state.kind == Kind::checking || m_state.kind == Kind::downloading;
}

bool UpdateWindowModel::hasReleaseNotes() const
{
    return m_state.kind == Kind::available && !m_state.releaseNotesUrl.empty();
}

void UpdateWindowModel::download()
{
    if (canDownload() && m_actions.download)
        m_actions.download();
}

void UpdateWindowModel::openReleaseNotes()
{
    if (hasReleaseNotes() && m_actions.openUrl)
        m_actions.openUrl(text(m_state.releaseNotesUrl));
}

void UpdateWindowModel::showSavedFile()
{
    // The folder holding the file: file managers open a folder, a package tool would open the
    // file itself, which is the user's step to take.
    if (hasSavedFile() && m_actions.openUrl)
        m_actions.openUrl(QUrl::fromLocalFile(QFileInfo(text(m_state.message)).absolutePath()).toString());
}

void UpdateWindowModel::close()
{
    if (m_actions.close)
        m_actions.close();
}

} // namespace quilo
