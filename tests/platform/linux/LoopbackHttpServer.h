// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quilo::test {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// One request per connection. The responder writes (or withholds) the answer; sockets still
// open when the server goes are closed with it.
class LoopbackHttpServer {
public:
    using Responder = std::function<void(QTcpSocket&, const ReceivedRequest&)>;

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { received(*socket, *buffer); });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }
    quint16 port() const { return m_server.serverPort(); }
    // The responder for requests to `path`; unknown paths get 404.
    void on(const std::string& path, Responder responder) { m_responders[path] = std::move(responder); }

    int connections() const { return m_connections; }
    const std::vector<ReceivedRequest>& requests() const { return m_requests; }

    static Responder answer(int status, QByteArray body, QByteArray extraHeaders = {})
    {
        return [status, body, extraHeaders](QTcpSocket& socket, const ReceivedRequest&) {
            socket.write("HTTP/1.1 " + QByteArray::number(status) +
                         " Whatever\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
            socket.disconnectFromHost();
        };
    }
    static Responder raw(QByteArray bytes)
    {
        return [bytes](QTcpSocket& socket, const ReceivedRequest&) {
            socket.write(bytes);
            socket.disconnectFromHost();
        };
    }
    static Responder silence()
    {
        return [](QTcpSocket&, const ReceivedRequest&) {};
    }

private:
    void received(QTcpSocket& socket, QByteArray& buffer)
    {
        buffer += socket.readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        ReceivedRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0).toStdString();
        request.path = first.value(1).toStdString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                    lines[i].mid(colon + 1).trimmed().toStdString();
        }
        const auto length = request.headers.find("content-length");
        const qsizetype bodyLength = length == request.headers.end() ? 0 : std::stoll(length->second);
        if (buffer.size() < end + 4 + bodyLength)
            return;
        request.body = buffer.mid(end + 4, bodyLength).toStdString();
        buffer.clear();
        m_requests.push_back(request);
        auto responder = m_responders.find(request.path);
        (responder == m_responders.end() ? answer(404, "no such page") : responder->second)(socket, request);
    }

    QTcpServer m_server;
    std::map<std::string, Responder> m_responders;
    std::vector<ReceivedRequest> m_requests;
    int m_connections = 0;
};

} // namespace quilo::test
