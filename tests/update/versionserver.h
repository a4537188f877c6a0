// A web server on 127.0.0.1 for the update check: answers every request with one prepared reply.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <string>

class VersionServer {
public:
  VersionServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  // The reply sent to each request, after which the connection closes; an empty reply leaves the
  // request waiting.
  QByteArray reply;
  // When above 0, the reply goes out in eight pieces this many milliseconds apart.
  int pieceDelayMs = 0;
  // False leaves the connection open after the reply: a server that stops in the middle.
  bool closeAfterReply = true;
  // The head (request line and headers) of every request.
  QList<QByteArray> requests;

  std::string address() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/velmora/velmora.xml";
  }

private:
  void serve(QTcpSocket* socket) {
    QByteArray& received = pending_[socket];
    received += socket->readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return;
    requests.push_back(received.left(end));
    received.clear();
    if (reply.isEmpty()) return;
    if (pieceDelayMs <= 0) {
      finish(socket, reply);
      return;
    }
    const qsizetype piece = reply.size() / 8 + 1;
    for (int at = 0; at < 8; ++at)
      QTimer::singleShot(at * pieceDelayMs, socket, [this, socket, part = reply.mid(at * piece, piece), at] {
        if (at < 7) socket->write(part);
        else finish(socket, part);
      });
  }

  void finish(QTcpSocket* socket, const QByteArray& last) {
    socket->write(last);
    if (closeAfterReply) socket->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

enum class Length { Announced, Chunked, Short };

inline QByteArray httpReply(const QByteArray& body, Length length = Length::Announced,
                            const QByteArray& status = "200 OK") {
  QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nConnection: close\r\n";
  if (length == Length::Chunked) {
    reply += "Transfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 700) {
      const QByteArray chunk = body.mid(at, 700);
      reply += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return reply + "0\r\n\r\n";
  }
  const qsizetype sent = length == Length::Short ? body.size() / 3 : body.size();
  return reply + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(sent);
}
