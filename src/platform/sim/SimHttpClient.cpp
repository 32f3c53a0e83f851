// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimHttpClient.h"

#include <algorithm>

namespace quilo {

void SimHttpClient::complete(std::size_t index, const HttpResult& result)
{
    if (index >= m_completions.size() || !m_completions[index])
        return;
    auto completion = std::exchange(m_completions[index], {});
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([alive, completion = std::move(completion), result] {
        if (alive.lock())
            completion(result);
    });
}

std::size_t SimHttpClient::pendingCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_completions.begin(), m_completions.end(), [](const auto& c) { return bool(c); }));
}

void SimHttpClient::send(const HttpRequest& request, std::function<void(const HttpResult&)> completion)
{
    m_requests.push_back(request);
    // A caller without a completion still has a request in flight; keep a placeholder so that
    // the request counts as pending until answered.
    if (!completion)
        completion = [](const HttpResult&) {};
    m_completions.push_back(std::move(completion));
}

} // namespace quilo
