// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GuardianPath.h"

#include <QDir>
#include <QFileInfo>

namespace quilo {

QString guardianExecutable(const QString& applicationDirectory)
{
    const QDir directory(applicationDirectory);
    for (const char* relative : {QUILO_GUARDIAN_FROM_BINDIR, "quilo-guardian"}) {
        const QFileInfo candidate(directory.filePath(QString::fromUtf8(relative)));
        if (candidate.isFile() && candidate.isExecutable())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return {};
}

} // namespace quilo
