// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SymbolImages.h"

#include "ui/SymbolIconEngine.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace quilo {

namespace {

QByteArray symbolSource(const QString& name, const QColor& color)
{
    // Names come from settings and image URLs: never let one walk out of the symbol folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    QFile file(symbolPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return svg;
}

} // namespace

QString symbolPath(const QString& name)
{
    return QStringLiteral(":/qt/qml/Quilo/icons/") + name + QStringLiteral(".svg");
}

bool hasSymbol(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(symbolPath(name));
}

QImage renderSymbol(const QString& name, const QColor& color, QSize size)
{
    const QByteArray svg = symbolSource(name, color);
    if (svg.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter);
    painter.end();
    return image;
}

QIcon traySymbolIcon(const QString& name, const QColor& color)
{
    if (!hasSymbol(name))
        return {};
    QIcon icon(new SymbolIconEngine(name, color, trayIconName(name)));
    icon.setIsMask(true);
    return icon;
}

QString trayIconName(const QString& name)
{
    return name == QLatin1String("eye") ? QStringLiteral("app.quilo.Quilo-symbolic") : QString();
}

} // namespace quilo
