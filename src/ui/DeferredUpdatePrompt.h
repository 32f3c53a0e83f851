// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/UpdatePrompt.h"

#include <memory>

namespace quilo {

class UiHost;

// The update window the updater is given at launch, standing in for the real one until it is
// first presented: only then are the views (and Qt Quick with them) loaded.
class DeferredUpdatePrompt : public UpdatePrompt {
public:
    explicit DeferredUpdatePrompt(UiHost& host);
    ~DeferredUpdatePrompt() override;

    void present(const UpdatePromptState& state) override;
    void refresh(const UpdatePromptState& state) override;
    bool isOpen() const override;
    void setDownloadAction(std::function<void()> action) override;

private:
    UiHost& m_host;
    std::function<void()> m_download;
    std::unique_ptr<UpdatePrompt> m_prompt;
};

} // namespace quilo
