// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

namespace quilo {

// One of the module's symbols as an icon in one colour at any size, carrying the name of the
// same symbol in the icon theme. A StatusNotifierItem host is sent both (IconName and
// IconPixmap): a host that finds the themed "-symbolic" icon recolours it to its panel, any
// other shows the pixmaps.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor color, QString themeName);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

private:
    QString m_symbol;
    QColor m_color;
    QString m_themeName;
};

} // namespace quilo
