// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SymbolImageProvider.h"

#include "ui/SymbolImages.h"

namespace quilo {

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    const QColor color = slash < 0 ? QColor(Qt::black) : QColor::fromString(id.mid(slash + 1));
    QSize target = requestedSize;
    if (target.width() <= 0 && target.height() <= 0)
        target = QSize(24, 24);
    else if (target.width() <= 0)
        target.setWidth(target.height());
    else if (target.height() <= 0)
        target.setHeight(target.width());
    const QImage image = renderSymbol(name, color.isValid() ? color : QColor(Qt::black), target);
    if (size)
        *size = image.size();
    return image;
}

} // namespace quilo
