// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KWinScriptPath.h"

#include <QDir>
#include <QFileInfo>

namespace quilo {

QString kwinActivationScript(const QString& applicationDirectory)
{
    const QDir directory(applicationDirectory);
    for (const char* relative : {QUILO_KWIN_SCRIPT_FROM_BINDIR, QUILO_KWIN_SCRIPT_IN_BUILD_TREE}) {
        const QFileInfo candidate(directory.filePath(QString::fromUtf8(relative)));
        if (candidate.isFile())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return {};
}

} // namespace quilo
