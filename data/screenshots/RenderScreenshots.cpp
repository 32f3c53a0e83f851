// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the screenshots of the software-centre listing from the real views, on the offscreen
// platform at twice the pixel density: the popover and a break overlay, with a user's typical
// settings. `--dark` renders them under a dark palette instead.
// Usage: quilo_screenshots [--dark] OUTPUT_FOLDER
#include "base/VirtualRunLoop.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimUpdater.h"
#include "ui/BreakTimerModel.h"
#include "ui/OverlayActions.h"
#include "ui/PopoverModel.h"
#include "ui/QuickViews.h"
#include "ui/SettingsModel.h"
#include "ui/UiHost.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>

#include <cstdio>

using namespace quilo;

namespace {

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    palette.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x5a));
    return palette;
}

// Shows `view` at `size` (or its root object's size), lets it settle and saves what it drew.
bool render(QQuickView* view, QSize size, const QString& file)
{
    if (!view)
        return false;
    if (size.isEmpty() && view->rootObject())
        size = QSize(300, qMax(1, int(view->rootObject()->implicitHeight())));
    view->resize(size);
    view->show();
    // Animations (fades, the countdown ring) run for a moment before the picture is taken.
    for (int i = 0; i < 60; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    const QImage image = view->grabWindow();
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "quilo_screenshots: could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(file), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool dark = arguments.removeAll(QStringLiteral("--dark")) > 0;
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: quilo_screenshots [--dark] OUTPUT_FOLDER\n");
        return 2;
    }
    if (dark)
        QApplication::setPalette(darkPalette());
    const QDir out(arguments.first());
    QDir().mkpath(out.path());

    DefaultsDomain domain{std::make_shared<MemoryDefaultsStorage>()};
    SettingsManager settings{domain};
    settings.unifiedBrightness = 0.7;
    settings.autoWarmthEnabled = false;
    settings.warmthLevel = 0.35;
    settings.breakTimerEnabled = true;
    Published<BreakState> breakState{BreakState::counting(14 * 60 + 20)};
    VirtualRunLoop loop;
    SimUpdater updater{loop};
    UiHost inputs{makeQuickViews};
    inputs.setInputs(settings, breakState, updater);
    auto& host = static_cast<QuickViews&>(*inputs.views());

    PopoverModel popoverModel(updater, {});
    auto popover =
        host.createView(QStringLiteral("Popover/PopoverContentView.qml"),
                        {{QStringLiteral("settings"), QVariant::fromValue(&host.settingsModel())},
                         {QStringLiteral("breakTimer"), QVariant::fromValue(&host.breakTimerModel())},
                         {QStringLiteral("popover"), QVariant::fromValue(&popoverModel)}});
    if (popover)
        popover->setResizeMode(QQuickView::SizeViewToRootObject);
    bool ok = render(popover.get(), {}, out.filePath(QStringLiteral("popover.png")));
    popover.reset();

    breakState = BreakState::active(14);
    OverlayActions overlayActions([] {}, [] {});
    auto overlay =
        host.createView(QStringLiteral("Overlay/BreakOverlayView.qml"),
                        {{QStringLiteral("breakTimer"), QVariant::fromValue(&host.breakTimerModel())},
                         {QStringLiteral("settings"), QVariant::fromValue(&host.settingsModel())},
                         {QStringLiteral("actions"), QVariant::fromValue(&overlayActions)}});
    if (overlay)
        overlay->setResizeMode(QQuickView::SizeRootObjectToView);
    ok = render(overlay.get(), {960, 600}, out.filePath(QStringLiteral("break.png"))) && ok;
    return ok ? 0 : 1;
}
