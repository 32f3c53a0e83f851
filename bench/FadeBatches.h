// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "colour/TransferTables.h"
#include "platform/Platform.h"

#include <array>
#include <cstddef>
#include <vector>

namespace quilo::bench {

// One installTables batch per setting of a fade: the first n of `ids`, each given that
// setting's tables (`Step::tables`, a ChannelTables the batch points into).
template <typename Step, std::size_t K>
std::array<std::vector<DisplayServer::DisplayTables>, K>
fadeBatches(const std::array<Step, K>& steps, const std::vector<DisplayId>& ids, std::size_t n)
{
    std::array<std::vector<DisplayServer::DisplayTables>, K> batches;
    for (std::size_t k = 0; k < K; ++k) {
        const ChannelTables& t = steps[k].tables;
        for (std::size_t i = 0; i < n; ++i)
            batches[k].push_back({ids[i], t.red, t.green, t.blue});
    }
    return batches;
}

} // namespace quilo::bench
