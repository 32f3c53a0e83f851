// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/UpdatePrompt.h"

#include <functional>
#include <memory>

namespace quilo {

class QtAppWindow;
class QuickViews;
class UpdateWindowModel;

// The update window: a small application window showing the state the updater gives it
// (Updates/UpdateWindow.qml over an UpdateWindowModel). Made on first need; closing it hides it.
class QtUpdatePrompt : public UpdatePrompt {
public:
    explicit QtUpdatePrompt(QuickViews& host);
    ~QtUpdatePrompt() override;
    QtUpdatePrompt(const QtUpdatePrompt&) = delete;
    QtUpdatePrompt& operator=(const QtUpdatePrompt&) = delete;

    static constexpr double width = 420;
    static constexpr double height = 170;

    // UpdatePrompt
    void present(const UpdatePromptState& state) override;
    void refresh(const UpdatePromptState& state) override;
    bool isOpen() const override;
    void setDownloadAction(std::function<void()> action) override { m_download = std::move(action); }

    // The window and its model once made (tests look at them).
    QtAppWindow* window() const { return m_window.get(); }
    UpdateWindowModel* model() const { return m_model; }

private:
    void makeWindow();

    QuickViews& m_host;
    std::function<void()> m_download;
    UpdateWindowModel* m_model = nullptr; // owned by the window
    std::unique_ptr<QtAppWindow> m_window;
};

} // namespace quilo
