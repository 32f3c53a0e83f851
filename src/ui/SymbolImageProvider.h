// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickImageProvider>

namespace quilo {

// "image://symbol/<name>/<colour>" for the views: a symbol in the colour the view needs
// (a colour name or #rrggbb), at the requested size (24 points when none is asked for).
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace quilo
