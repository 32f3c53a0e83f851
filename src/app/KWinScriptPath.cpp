// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KWinScriptPath.h"

#include "platform/common/InstalledFile.h"

namespace quilo {

QString kwinActivationScript(const QString& applicationDirectory)
{
    return QString::fromStdString(
        installedFile(applicationDirectory.toStdString(),
                      {QUILO_KWIN_SCRIPT_FROM_BINDIR, QUILO_KWIN_SCRIPT_IN_BUILD_TREE}));
}

} // namespace quilo
