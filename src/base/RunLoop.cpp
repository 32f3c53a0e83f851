// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/RunLoop.h"

#include <cassert>

namespace quilo {
namespace {
RunLoop* g_mainLoop = nullptr;
}

RunLoop& RunLoop::main()
{
    assert(g_mainLoop && "RunLoop::setMain must be called before the services start");
    return *g_mainLoop;
}

void RunLoop::setMain(RunLoop* loop)
{
    g_mainLoop = loop;
}

} // namespace quilo
