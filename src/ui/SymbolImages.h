// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The project's own monochrome symbols (eye, leaf, sparkles, gear, …), drawn as SVG in one
// colour ("currentColor") and rendered in whatever colour the place needs: the panel's text
// colour in the tray, white on the break overlay.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

namespace quilo {

// The resource path of a symbol's SVG file.
QString symbolPath(const QString& name);
bool hasSymbol(const QString& name);
// The symbol drawn in `color` at `size` device pixels; a null image when there is no such
// symbol.
QImage renderSymbol(const QString& name, const QColor& color, QSize size);
// The symbol as the tray's icon: drawn in `color` at any size panels ask for, marked as a mask,
// and named after the installed symbolic icon of the symbol (trayIconName) so that a panel can
// draw that in its own colours; a null icon when there is no such symbol.
QIcon traySymbolIcon(const QString& name, const QColor& color);
// The installed symbolic icon of a symbol: "app.quilo.Quilo-symbolic" for the eye; empty for
// the others (they are shown from their pixmaps).
QString trayIconName(const QString& name);

} // namespace quilo
