// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SymbolIconEngine.h"

#include "ui/SymbolImages.h"

#include <QPainter>
#include <QPixmap>

namespace quilo {

SymbolIconEngine::SymbolIconEngine(QString symbol, QColor color, QString themeName)
    : m_symbol(std::move(symbol)), m_color(std::move(color)), m_themeName(std::move(themeName))
{
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap image = pixmap(rect.size() * ratio, mode, state);
    image.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, image);
}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    QColor color = m_color;
    if (mode == QIcon::Disabled)
        color.setAlphaF(color.alphaF() * 0.5f);
    const QImage image = renderSymbol(m_symbol, color, size);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIconEngine* SymbolIconEngine::clone() const
{
    return new SymbolIconEngine(m_symbol, m_color, m_themeName);
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("quilo-symbol");
}

QString SymbolIconEngine::iconName()
{
    return m_themeName;
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
}

} // namespace quilo
