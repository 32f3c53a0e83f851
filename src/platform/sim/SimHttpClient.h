// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "platform/Platform.h"

#include <functional>
#include <memory>
#include <vector>

namespace quilo {

// Requests wait until the test answers them, each exactly once; the completion is posted.
class SimHttpClient : public HttpClient {
public:
    explicit SimHttpClient(RunLoop& loop) : m_loop(loop) {}

    // Scripting. Answers request `index` (posted). A request already answered is left alone.
    void complete(std::size_t index, const HttpResult& result);

    // Records.
    const std::vector<HttpRequest>& requests() const { return m_requests; }
    std::size_t pendingCount() const;

    // HttpClient
    void send(const HttpRequest& request, std::function<void(const HttpResult&)> completion) override;

private:
    RunLoop& m_loop;
    std::vector<HttpRequest> m_requests;
    std::vector<std::function<void(const HttpResult&)>> m_completions; // empty once answered
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo
