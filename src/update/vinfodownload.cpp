#include "update/vinfodownload.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

#include "platform/messages.h"
#include "update/getnewver.h"

namespace {

// Follows the system's proxy settings for this download alone.
class SystemProxies : public QNetworkProxyFactory {
public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    return systemProxyForQuery(query);
  }
};

// Once the reply's status has arrived, an orderly close is just the end of the data and an error
// status still brings a body: only a network failure or garbled data is a failed read then.
bool readFailed(const QNetworkReply& reply) {
  const QNetworkReply::NetworkError error = reply.error();
  if (error == QNetworkReply::NoError) return false;
  if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return true;
  if (error == QNetworkReply::RemoteHostClosedError) return false;
  return error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure;
}

// A version file is a few kilobytes; anything larger is refused before it fills the memory.
constexpr qint64 largestVersionFile = 1024 * 1024;

}  // namespace

TVInfoDownload::TVInfoDownload(TmGetNewVer* owner, bool showFailure, QByteArray* buffer, std::string address,
                               std::chrono::milliseconds stallTimeout)
    : owner_(owner),
      showFailure_(showFailure),
      buffer_(buffer),
      address_(std::move(address)),
      stallTimeout_(stallTimeout) {}

void TVInfoDownload::cancel() {
  requestInterruption();
  // Leaves the transfer's event loop, or keeps it from starting.
  exit();
}

void TVInfoDownload::Execute() {
  buffer_->clear();
  failed_ = DownloadToBuffer(address_, *buffer_) != 0;
  callOwnerThread([this] { DownloadDone(); });
}

int TVInfoDownload::DownloadToBuffer(const std::string& address, QByteArray& buffer) {
  QNetworkAccessManager manager;
  manager.setProxyFactory(new SystemProxies);
  QNetworkRequest request(QUrl(QString::fromStdString(address)));
  request.setHeader(QNetworkRequest::UserAgentHeader, "Check updates");
  // The bytes counted must be those announced: no transparent decompression.
  request.setRawHeader("Accept-Encoding", "identity");
  const std::unique_ptr<QNetworkReply> reply(manager.get(request));
  // Qt holds back no more than this much of what the server sends ahead of the reads.
  reply->setReadBufferSize(64 * 1024);

  QEventLoop loop;
  // A server that stops sending, or sends more than a version file holds, ends the transfer.
  bool givenUp = false;
  QTimer stalled;
  stalled.setSingleShot(true);
  stalled.setInterval(stallTimeout_);
  connect(&stalled, &QTimer::timeout, &loop, [&] {
    givenUp = true;
    loop.quit();
  });
  qint64 total = 0;
  const auto readBlocks = [&] {
    char block[1024];
    qint64 count;
    while (!givenUp && (count = reply->read(block, sizeof block)) > 0) {
      if (total + count > largestVersionFile) {
        givenUp = true;
        loop.quit();
        return;
      }
      buffer.append(block, count);
      yieldCurrentThread();
      total += count;
    }
    if (!givenUp) stalled.start();
  };
  connect(reply.get(), &QNetworkReply::readyRead, &loop, readBlocks);
  connect(reply.get(), &QNetworkReply::metaDataChanged, &stalled, qOverload<>(&QTimer::start));
  connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  stalled.start();
  if (!reply->isFinished()) loop.exec();
  stalled.stop();
  if (isInterruptionRequested()) {
    reply->abort();
    return -1;
  }
  readBlocks();
  if (givenUp || readFailed(*reply)) {
    reply->abort();
    callOwnerThread([] { showMessage(MessageKind::Error, "Unable to download file."); });
    return -1;
  }
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  return announced.isValid() && announced.toLongLong() == total ? 0 : -1;
}

void TVInfoDownload::DownloadDone() {
  if (failed_ && showFailure_)
    showMessage(MessageKind::Warning, "Couldn't download file version information from:\r\n" + address_ + " !");
  if (!failed_) owner_->EvaluateVersionFile();
}

void TVInfoDownload::callOwnerThread(const std::function<void()>& work) {
  if (isInterruptionRequested()) return;
  QMetaObject::invokeMethod(
      owner_,
      [this, &work] {
        if (!owner_->closing_) work();
      },
      Qt::BlockingQueuedConnection);
}
