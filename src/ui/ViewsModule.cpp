// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ViewsModule.h"

#include "platform/common/InstalledFile.h"
#include "platform/linux/MappedFiles.h"
#include "ui/Views.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <optional>

namespace quilo {

namespace {

// What was mapped before the module was loaded; unset while it has not been.
std::optional<MappedFiles>& mappedBeforeTheViews()
{
    static std::optional<MappedFiles> files;
    return files;
}

} // namespace

QString viewsModulePath(const QString& applicationDirectory)
{
    return QString::fromStdString(
        installedFile(applicationDirectory.toStdString(), {QUILO_VIEWS_FROM_BINDIR, "quilo-views.so"}));
}

std::unique_ptr<Views> loadViewsModule(UiHost& host)
{
    const QString path = viewsModulePath(QCoreApplication::applicationDirPath());
    if (path.isEmpty()) {
        std::fputs("quilo: the windows cannot open: quilo-views.so is not installed beside quilo\n", stderr);
        return nullptr;
    }
    mappedBeforeTheViews() = MappedFiles::now();
    // Never closed: Qt Quick keeps state (types, plugins) that must outlive every window. The
    // module's references to the program's own code resolve to the program, which exports it.
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "quilo: the windows cannot open: %s\n", ::dlerror());
        return nullptr;
    }
    using Entry = Views* (*)(UiHost&);
    auto* entry = reinterpret_cast<Entry>(::dlsym(module, viewsEntryPoint));
    if (!entry) {
        std::fprintf(stderr, "quilo: the windows cannot open: %s has no %s\n", path.toLocal8Bit().constData(),
                     viewsEntryPoint);
        return nullptr;
    }
    return std::unique_ptr<Views>(entry(host));
}

void returnViewsMemory()
{
    if (const auto& before = mappedBeforeTheViews())
        before->giveBackWhatCameAfter();
    else
        ::malloc_trim(0);
}

} // namespace quilo
