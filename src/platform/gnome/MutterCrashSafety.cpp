// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/MutterCrashSafety.h"

#include "platform/gnome/MutterDisplayServer.h"

#include <cstdio>

namespace quilo {

MutterCrashSafety::MutterCrashSafety(MutterDisplayServer& server, Options options)
    : m_server(server), m_options(std::move(options))
{
    std::string problem;
    m_file = SavedRampsFile::forDisplay("mutter", m_options.runtimeDirectory, problem);
    if (!m_file) {
        std::fprintf(stderr, "quilo: %s; Mutter's tables cannot be put back if Quilo crashes\n",
                     problem.c_str());
        return;
    }
    // Still here: the last run died together with its guardian and left its tables on screen.
    if (auto saved = m_file->load())
        m_server.recoverCalibration(std::move(*saved));
    m_calibration = m_server.onCalibrationChanged([this] { save(); });
}

MutterCrashSafety::~MutterCrashSafety()
{
    shutdown();
}

void MutterCrashSafety::save()
{
    if (m_shutDown || !m_file)
        return;
    const auto guarded = m_server.guardedCalibration();
    if (guarded.empty()) {
        m_file->remove(); // nothing of ours on screen: nothing to put back
        return;
    }
    if (!m_file->save(guarded))
        return;
    if (!m_guardian.isRunning() && !m_options.guardianExecutable.empty())
        m_guardian.startForMutter(m_options.guardianExecutable,
                                  m_options.busAddress.empty() ? std::string("default")
                                                               : m_options.busAddress,
                                  m_file->path(), m_options.instanceLockFd);
}

void MutterCrashSafety::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_calibration.cancel();
    m_guardian.dismiss();
    if (m_file)
        m_file->remove();
}

} // namespace quilo
