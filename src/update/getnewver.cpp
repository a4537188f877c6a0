/*
 * Checks whether a newer version of the program has been published and offers to open its download
 * address. CheckNewVersion starts a worker that is given buffer_, and EvaluateVersionFile reads
 * the XML version file from that buffer, so it must run after the buffer is filled. It compares
 * the published version with the one in the program's own version block, then shows a message or
 * asks the user. The destructor stops a worker that is still running before the object goes away.
 */
#include "update/getnewver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <cstdint>
#include <string>

#include "links/siteaddresses.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/versioninfo.h"
#include "update/vinfodownload.h"

namespace {

// An element of the version file with all the text inside it.
struct XmlElement {
  QString name;
  QString text;
  std::vector<XmlElement> children;

  // The first child of that name. The pointer leads into the tree and is good only as long as the
  // tree is.
  const XmlElement* child(const QString& wanted) const {
    for (const XmlElement& element : children)
      if (element.name == wanted) return &element;
    return nullptr;
  }
};

// Elements nested deeper than this make no version file; thousands of them would exhaust the stack
// when the tree is freed.
constexpr std::size_t deepestElement = 64;

// The root element of a well-formed document. External entities are never fetched: the stream
// reader leaves them as unresolved references.
std::optional<XmlElement> parseXml(const QByteArray& data) {
  QXmlStreamReader xml(data);
  XmlElement document;
  // The path from a stand-alone top node to the innermost open element. The pointers stay valid
  // because only the innermost element gains children, so a growing vector moves closed elements
  // only.
  std::vector<XmlElement*> open{&document};
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement:
        // The top node counts here, so the root element is met with size 1 and 64 levels are
        // accepted.
        if (open.size() > deepestElement) return std::nullopt;
        open.back()->children.push_back({xml.qualifiedName().toString(), {}, {}});
        open.push_back(&open.back()->children.back());
        break;
      case QXmlStreamReader::EndElement: {
        // A closed element hands its text to its parent: in <a>x<b>y</b>z</a>, b has "y" and a has
        // "xyz".
        const QString text = open.back()->text;
        open.pop_back();
        open.back()->text += text;
        break;
      }
      case QXmlStreamReader::Characters:
        open.back()->text += xml.text();
        break;
      default:
        break;
    }
  }
  // The loop also ends at an error, such as a document that is cut off, so this has to be asked
  // afterwards.
  if (xml.hasError() || document.children.size() != 1) return std::nullopt;
  return std::move(document.children.front());
}

std::string elementText(const XmlElement* element) {
  return element ? trimText(element->text.toStdString()) : std::string();
}

// The address comes from the downloaded file and is handed to the shell, so other schemes, such as
// file, are refused.
bool isWebAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

std::optional<std::int32_t> decimalPart(const std::string& text) {
  const std::string part = trimText(text);
  // Ten digits are enough for INT32_MAX and cannot overflow stoll. The digit test also refuses
  // signs, which stoll would accept.
  if (part.empty() || part.size() > 10 || part.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long value = std::stoll(part);
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The order key of a version: major * 1000000 + minor * 10000 + release * 100 + build, wrapping
// around in 32 bits as it always has. Missing trailing parts count as 0; more than four parts, or
// a part that is no decimal number, give nothing.
std::optional<std::int32_t> versionKey(const std::string& version) {
  constexpr std::uint32_t weights[] = {1000000, 10000, 100, 1};
  // Unsigned, because signed overflow would be undefined.
  std::uint32_t key = 0;
  std::size_t start = 0;
  for (std::size_t index = 0;; ++index) {
    const std::size_t dot = version.find('.', start);
    const auto part = decimalPart(version.substr(start, dot == std::string::npos ? dot : dot - start));
    // Tested before the weight is looked up, which exists for four parts only. A trailing dot
    // leaves an empty part and gives nothing.
    if (index >= 4 || !part) return std::nullopt;
    key += static_cast<std::uint32_t>(*part) * weights[index];
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return static_cast<std::int32_t>(key);
}

}  // namespace

// The program and download sections must be there, but a missing version or address inside them
// comes back as an empty string. The root element may have any name.
std::optional<PublishedVersion> readVersionFile(const QByteArray& data) {
  const auto root = parseXml(data);
  if (!root) return std::nullopt;
  const XmlElement* programInfo = root->child("Program_Info");
  const XmlElement* webInfo = root->child("Web_Info");
  const XmlElement* downloadUrls = webInfo ? webInfo->child("Download_URLs") : nullptr;
  if (!programInfo || !downloadUrls) return std::nullopt;
  return PublishedVersion{elementText(programInfo->child("Program_Version")),
                          elementText(downloadUrls->child("Primary_Download_URL"))};
}

TmGetNewVer::TmGetNewVer(QObject* owner)
    : QObject(owner),
      URLCurrVerFile(versionFileAddress()),
      SiteName(MakerWebHost),
      ownExecutable_(QCoreApplication::applicationFilePath().toStdString()) {}

TmGetNewVer::~TmGetNewVer() {
  if (!download_) return;
  // Set before the loop below delivers any waiting hand-over.
  closing_ = true;
  download_->cancel();
  // A hand-over the worker started before it saw the request still has to run (it shows nothing
  // now), or the worker would wait for it for ever.
  while (!download_->wait(QDeadlineTimer(20))) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Does nothing while a check is running. A finished download is replaced by a new one.
void TmGetNewVer::CheckNewVersion() {
  if (checkRunning()) return;
  download_ = std::make_unique<TVInfoDownload>(this, FailureDlg, &buffer_, URLCurrVerFile, stallTimeout_);
  download_->start();
}

bool TmGetNewVer::checkRunning() const { return download_ && !download_->isFinished(); }

void TmGetNewVer::EvaluateVersionFile() {
  std::vector<std::string> own;
  if (!ReadOwnVersionStrings(own) || own.empty()) return;
  const auto published = readVersionFile(buffer_);
  if (!published) return;
  // Told before the comparison, so the handler also hears of versions that are not newer or cannot
  // be compared.
  if (OnGetURL) OnGetURL(this, published->version, published->downloadUrl);
  const auto newer = IsNewerVersion(published->version, own.front());
  // Versions that cannot be compared end the check without a message.
  if (!newer) return;
  if (!*newer) {
    showMessage(MessageKind::Confirmation,
                "You already have a latest version " + published->version + " of this program");
    return;
  }
  if (!DownloadDlg) return;
  const bool yes = showMessage(MessageKind::Question, "There's a new version " + published->version +
                                                          " of this program\r\navaliable at: " + SiteName +
                                                          "\r\nDo you wan't to download it now ?");
  if (yes && isWebAddress(published->downloadUrl)) shellOpen(published->downloadUrl);
}

// Gives the values in the order of the names below, leaving out missing ones, so FileVersion comes
// first when the block has it. True means that the block and its translation were read, even if
// the list is empty.
bool TmGetNewVer::ReadOwnVersionStrings(std::vector<std::string>& list) const {
  list.clear();
  const std::uint32_t size = GetFileVersionInfoSizeA(ownExecutable_);
  if (size == 0) return false;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoA(ownExecutable_, block)) return false;
  const auto translation = firstTranslation(block);
  if (!translation) return false;
  for (const char* name : {"FileVersion", "LegalCopyright", "ProductName", "ProductVersion"}) {
    if (auto value = VerQueryValueA(block, "StringFileInfo\\" + *translation + "\\" + name))
      list.push_back(std::move(*value));
  }
  return true;
}

std::optional<bool> TmGetNewVer::IsNewerVersion(const std::string& published, const std::string& running) {
  // A text without a dot, even an empty one, counts as not newer instead of as not comparable.
  if (published.find('.') == std::string::npos || running.find('.') == std::string::npos) return false;
  const auto publishedKey = versionKey(published);
  const auto runningKey = versionKey(running);
  if (!publishedKey || !runningKey) return std::nullopt;
  return *runningKey < *publishedKey;
}
