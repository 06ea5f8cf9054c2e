// The relay server's display port as the link's widget tests stand it in: a server on a free 127.0.0.1
// port that keeps its one connection and collects the bytes that arrive on it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

struct LoopbackServer {
    bool Listen()
    {
        if (!Server.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            Peer = Server.nextPendingConnection();
            QObject::connect(Peer, &QTcpSocket::readyRead, [this] { Received += Peer->readAll(); });
        });
        return true;
    }

    QTcpServer Server;
    QTcpSocket* Peer = nullptr;
    QByteArray Received;
};
