// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtUpdatePrompt.h"

#include "ui/QtAppWindow.h"
#include "ui/UpdateWindowModel.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariant>

namespace quilo {

QtUpdatePrompt::QtUpdatePrompt(QuickViews& host) : m_host(host) {}

QtUpdatePrompt::~QtUpdatePrompt() = default;

void QtUpdatePrompt::makeWindow()
{
    if (m_window)
        return;
    UpdateWindowModel::Actions actions;
    actions.download = [this] {
        if (m_download)
            m_download();
    };
    actions.close = [this] {
        if (m_window)
            m_window->close();
    };
    actions.openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    m_model = new UpdateWindowModel(std::move(actions));
    WindowOptions options{.title = "Software Update", .width = width, .height = height};
    m_window = std::make_unique<QtAppWindow>(
        m_host, options, QStringLiteral("Updates/UpdateWindow.qml"),
        QVariantMap{{QStringLiteral("model"), QVariant::fromValue(m_model)}}, std::vector<QObject*>{m_model});
}

void QtUpdatePrompt::present(const UpdatePromptState& state)
{
    makeWindow();
    m_model->setState(state);
    m_window->show();
}

void QtUpdatePrompt::refresh(const UpdatePromptState& state)
{
    if (isOpen())
        m_model->setState(state);
}

bool QtUpdatePrompt::isOpen() const
{
    return m_window && m_window->isVisible();
}

} // namespace quilo
