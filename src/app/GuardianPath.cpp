// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GuardianPath.h"

#include "platform/common/InstalledFile.h"

namespace quilo {

QString guardianExecutable(const QString& applicationDirectory)
{
    return QString::fromStdString(installedFile(applicationDirectory.toStdString(),
                                                {QUILO_GUARDIAN_FROM_BINDIR, "quilo-guardian"}, true));
}

} // namespace quilo
