// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt tray program worth comparing with: a QSystemTrayIcon with a drawn icon whose
// click toggles a small frameless Qt Quick window (software renderer, QML engine created on the
// first click), closed again when it loses focus. Quilo's start-up, idle and after-window figures
// are measured against it by measure-app.sh.
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include <memory>

namespace {

const char* const windowQml = R"(
import QtQuick
Window {
    width: 300; height: 360
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#202020"
    Column {
        anchors.fill: parent; anchors.margins: 16; spacing: 12
        Text { text: "Bare tray"; color: "white"; font.pixelSize: 15; font.bold: true }
        Repeater {
            model: 4
            Rectangle {
                width: parent.width; height: 24; radius: 12; color: "#3a3a3a"
                Rectangle { width: parent.width * (index + 1) / 5; height: parent.height; radius: 12; color: "#f0a030" }
            }
        }
        Text { text: "A baseline window"; color: "#bbbbbb"; font.pixelSize: 12 }
    }
}
)";

QIcon drawIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(QRectF(3, 6, 16, 10));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(8, 8, 6, 6));
    return QIcon(pixmap);
}

class Window : public QObject {
public:
    void toggle()
    {
        if (m_window) {
            close();
            return;
        }
        if (!m_engine) {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            m_engine = std::make_unique<QQmlEngine>();
        }
        QQmlComponent component(m_engine.get());
        component.setData(windowQml, QUrl());
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!m_window)
            return;
        connect(m_window.get(), &QWindow::activeChanged, this, [this] {
            if (m_window && m_window->isActive())
                m_wasActive = true;
            else if (m_window && m_wasActive)
                close();
        });
        m_wasActive = false;
        m_window->setPosition(QCursor::pos() + QPoint(-150, 12));
        m_window->show();
        m_window->requestActivate();
    }

private:
    void close()
    {
        m_window->disconnect(this);
        m_window->hide();
        m_window.release()->deleteLater();
    }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    bool m_wasActive = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Window window;
    QSystemTrayIcon tray(drawIcon());
    tray.setToolTip(QStringLiteral("bare_tray"));
    QObject::connect(&tray, &QSystemTrayIcon::activated, &window, [&window](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            window.toggle();
    });
    tray.show();
    return app.exec();
}
