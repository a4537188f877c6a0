/*
 * Runs the update check against a web server inside the test process, and tries version file
 * parsing, version comparison and the reading of the program's own version strings by themselves.
 * A test of the whole check sets the server's reply, lets check() run the event loop until the
 * transfer is over, and compares the messages gathered in recorder.events. What the checker hands
 * to OnGetURL is collected apart from them in published. The running version comes from a
 * generated ELF file, so the results do not depend on the test program itself.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/messagebox_qt.h"
#include "recorder.h"
#include "update/getnewver.h"
#include "versionfixture.h"
#include "versionserver.h"

namespace {

const char* const download = "https://www.quenmar.com/velmora/velmora-setup.exe";

// Both arguments go into the XML as they are, so a caller escapes markup first.
QByteArray versionFile(const std::string& version, const std::string& url = download) {
  return QByteArray::fromStdString(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML_DIZ_INFO>\n"
      " <Program_Info><Program_Name>Velmora</Program_Name><Program_Version>" + version +
      "</Program_Version></Program_Info>\n"
      " <Web_Info><Download_URLs><Primary_Download_URL>" + url +
      "</Primary_Download_URL></Download_URLs></Web_Info>\n</XML_DIZ_INFO>\n");
}

// Events are compared whole, so this text must match the program's message to the letter.
std::string newVersion(const std::string& version) {
  return "question: There's a new version " + version +
         " of this program\r\navaliable at: www.example.test\r\nDo you wan't to download it now ?";
}

std::string latestVersion(const std::string& version) {
  return "confirmation: You already have a latest version " + version + " of this program";
}

// A version file of exactly `size` bytes, filled up with a comment.
QByteArray paddedVersionFile(const std::string& version, qsizetype size) {
  QByteArray file = versionFile(version);
  // The 7 bytes are the comment's own marks, four to open and three to close. The size asked for
  // must be at least that much above the plain file.
  const qsizetype padding = size - file.size() - 7;
  // XML allows no double hyphen inside a comment. Each pair becomes a hyphen and a space, which
  // keeps the length. The comment goes after the XML declaration, which has to come first in the
  // file.
  file.insert(file.indexOf("<XML_DIZ_INFO>"), "<!--" + QByteArray(padding, '-').replace("--", "- ") + "-->");
  return file;
}

// A failed transfer gives two messages in this order, the error and then the warning.
const std::vector<std::string> failedDownload(const std::string& address) {
  return {"error: Unable to download file.",
          "warning: Couldn't download file version information from:\r\n" + address + " !"};
}

// A checker whose running version is 1.0.1.5, pointed at the test server.
class UpdateCheck : public testing::Test {
protected:
  UpdateCheck() {
    // With a proxy set in the environment, the requests could go there and not to the local
    // server.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    checker.setOwnExecutable(writeVersionedProgram(
        folder, "velmora", versionBlockFixture(0x0409, 1252, {{"FileVersion", "1.0.1.5"}, {"ProductName", "Quenmar Velmora"}})));
    checker.URLCurrVerFile = server.address();
    checker.SiteName = "www.example.test";
    // Version and address are joined by one space, so an empty address leaves a trailing space in
    // the entry.
    checker.OnGetURL = [this](TmGetNewVer* sender, const std::string& version, const std::string& url) {
      EXPECT_EQ(sender, &checker);
      published.push_back(version + " " + url);
    };
  }

  // Runs one check to its end.
  void check() {
    // This only starts the transfer. The server lives in the same thread, so the wait below has to
    // keep the event loop turning or neither side would move.
    checker.CheckNewVersion();
    QElapsedTimer timer;
    timer.start();
    while (checker.checkRunning() && timer.elapsed() < 20000) QTest::qWait(5);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_FALSE(checker.checkRunning()) << "the check did not end";
  }

  // Members go in reverse order, so the recorder, the folder with the executable and the server
  // are still there while the checker is destroyed.
  Recorder recorder;
  TempFolder folder;
  VersionServer server;
  TmGetNewVer checker{nullptr};
  std::vector<std::string> published;
};

TEST_F(UpdateCheck, TellsTheUserWhatTheVersionFileSays) {
  const QByteArray newer = versionFile("1.0.2.0");
  const QByteArray large = paddedVersionFile("1.0.2.0", 3000);
  ASSERT_EQ(large.size(), 3000);
  // Here the warning stands alone, without the error message that failedDownload puts before it.
  const std::string warning =
      "warning: Couldn't download file version information from:\r\n" + server.address() + " !";
  struct Case {
    const char* name;
    QByteArray reply;
    std::vector<std::string> events;
  };
  // An empty list means that the user is told nothing, which is what unreadable XML or a version
  // that cannot be compared leads to. The cut XML announces its cut length, so the transfer
  // succeeds and only the parsing fails. The short reply announces 3000 bytes and sends 1000. The
  // chunked one arrives whole but without an announced length, and still ends in the warning. The
  // status line does not matter: a 404 page with a readable version file counts as an answer.
  const Case cases[] = {
      {"newer", httpReply(newer), {newVersion("1.0.2.0")}},
      {"equal", httpReply(versionFile("1.0.1.5")), {latestVersion("1.0.1.5")}},
      {"older", httpReply(versionFile("1.0.1.4")), {latestVersion("1.0.1.4")}},
      {"without Program_Version",
       httpReply("<PAD><Program_Info/><Web_Info><Download_URLs/></Web_Info></PAD>"), {latestVersion("")}},
      {"without Web_Info", httpReply("<PAD><Program_Info><Program_Version>9.0.0.0</Program_Version></Program_Info></PAD>"), {}},
      {"not XML", httpReply("Program_Version 9.0.0.0"), {}},
      {"cut XML", httpReply(newer.left(newer.size() - 5)), {}},
      {"version part not a number", httpReply(versionFile("1.0.x.0")), {}},
      {"3000 bytes", httpReply(large), {newVersion("1.0.2.0")}},
      {"3000 bytes, chunked", httpReply(large, Length::Chunked), {warning}},
      {"shorter than announced", httpReply(large, Length::Short), {warning}},
      {"error page of announced length", httpReply(versionFile("1.0.1.5"), Length::Announced, "404 Not Found"),
       {latestVersion("1.0.1.5")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recorder and server live through all cases, so the events of the case before must go first.
    recorder.events.clear();
    server.reply = c.reply;
    check();
    EXPECT_EQ(recorder.events, c.events);
  }
  ASSERT_FALSE(server.requests.empty());
  EXPECT_TRUE(server.requests.back().contains("\r\nUser-Agent: Check updates")) << server.requests.back().data();
}

TEST_F(UpdateCheck, RefusedConnectionIsReportedTwice) {
  // Listening makes the system pick a free port. The number is read before closing, and afterwards
  // nobody listens there, so the connection is refused.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost);
  const std::string address = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/velmora/velmora.xml";
  closed.close();
  checker.URLCurrVerFile = address;
  check();
  EXPECT_EQ(recorder.events, failedDownload(address));
}

TEST_F(UpdateCheck, ATransferThatStopsMovingFailsAndALaterCheckWorks) {
  // Short enough for a quick test, yet well above the 150 ms between the pieces of the slow case.
  checker.setStallTimeout(std::chrono::milliseconds(400));
  struct Case {
    const char* name;
    QByteArray reply;
    bool closeAfterReply;
    int pieceDelayMs;
    std::vector<std::string> events;
  };
  // The slow reply goes out in eight pieces, the last after 7 * 150 = 1050 ms. That is longer than
  // the 400 ms limit, so the limit must count the time without progress and not the whole
  // transfer. The last case shows that earlier failures do not stop a later check.
  const Case cases[] = {
      {"no answer at all", "", true, 0, failedDownload(server.address())},
      {"stops in the middle of the body", httpReply(versionFile("1.0.1.4"), Length::Short), false, 0,
       failedDownload(server.address())},
      {"slow but moving", httpReply(paddedVersionFile("1.0.1.4", 3000)), true, 150, {latestVersion("1.0.1.4")}},
      {"answers again", httpReply(versionFile("1.0.1.3")), true, 0, {latestVersion("1.0.1.3")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.events.clear();
    server.reply = c.reply;
    server.closeAfterReply = c.closeAfterReply;
    server.pieceDelayMs = c.pieceDelayMs;
    check();
    EXPECT_EQ(recorder.events, c.events);
  }
}

TEST_F(UpdateCheck, RefusesBodiesLargerThanOneMebibyteWhateverTheyAnnounce) {
  const qsizetype mebibyte = 1024 * 1024;
  struct Case {
    const char* name;
    QByteArray reply;
    std::vector<std::string> events;
  };
  // The limit is inclusive: 1048576 bytes pass and one more fails. The chunked body announces no
  // length, so its size shows only as the bytes arrive.
  const Case cases[] = {
      {"1 MiB", httpReply(paddedVersionFile("1.0.1.4", mebibyte)), {latestVersion("1.0.1.4")}},
      {"1 MiB and a byte", httpReply(paddedVersionFile("1.0.1.4", mebibyte + 1)), failedDownload(server.address())},
      {"8 MiB without a length", httpReply(paddedVersionFile("1.0.1.4", 8 * mebibyte), Length::Chunked),
       failedDownload(server.address())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.events.clear();
    server.reply = c.reply;
    check();
    EXPECT_EQ(recorder.events, c.events);
  }
}

// The boxes themselves: what a hostile version file sends is shown as plain text in a box that fits
// the screen.
TEST_F(UpdateCheck, BoxesShowTheVersionFileAsPlainTextOnTheScreen) {
  // Takes the current sink out so that real boxes appear. It is kept and put back after the check.
  const MessageSink recorded = setMessageSink({});
  installMessageBoxes();
  const std::string link = "<a href=\"file:///etc/passwd\">Download</a><img src=\"file:///x\">";
  // The long run of letters tries the width of the box, the line breaks its height.
  const std::string hostile = link + std::string(5000, 'W') + std::string(200, '\n') + "end";
  // Escaped for the XML only: parsing turns it back into the raw markup, and that is what reaches
  // the box.
  std::string escaped = QString::fromStdString(hostile).toHtmlEscaped().toStdString();
  server.reply = httpReply(versionFile(escaped));

  struct Seen {
    QString text;
    Qt::TextFormat format;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool fitsTheScreen;
  };
  std::vector<Seen> seen;
  QTimer watcher;
  // A modal box holds up the check until it is answered, but its event loop still fires timers.
  // This one looks every 20 ms, notes the properties of the box and presses OK; without it the
  // check would hang.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    const QSize screen = box->screen()->availableGeometry().size();
    // Noted before the click, because the click closes the box.
    seen.push_back({box->text(), box->textFormat(), box->icon(), box->standardButtons(),
                    box->width() <= screen.width() && box->height() <= screen.height()});
    box->button(QMessageBox::Ok)->click();
  });
  watcher.start(20);
  check();
  setMessageSink(recorded);

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].format, Qt::PlainText);
  // The published version has no "." in it, so it does not count as newer and the box is the one
  // about the latest version. Only the start is compared here; the full text is checked through
  // published.
  EXPECT_TRUE(seen[0].text.startsWith("You already have a latest version " + QString::fromStdString(link)));
  EXPECT_EQ(seen[0].icon, QMessageBox::Question);
  EXPECT_EQ(seen[0].buttons, QMessageBox::Ok);
  EXPECT_TRUE(seen[0].fitsTheScreen);
  EXPECT_EQ(published, std::vector<std::string>{hostile + " " + download}) << "the file's text itself is whole";
}

TEST_F(UpdateCheck, YesOpensOnlyWebAddresses) {
  recorder.answer = true;
  // The question comes up in each case, but only http and https addresses are opened, and the case
  // of the scheme does not matter.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"https://www.quenmar.com/velmora/setup.exe", {"open: https://www.quenmar.com/velmora/setup.exe"}},
      {"HTTP://mirror.example.test/velmora.tar.gz", {"open: HTTP://mirror.example.test/velmora.tar.gz"}},
      {"file:///usr/bin/xterm", {}},
      {"javascript:alert(1)", {}},
      {"/usr/bin/xterm", {}},
      {"", {}},
  };
  for (const auto& [url, opened] : cases) {
    SCOPED_TRACE(url);
    recorder.events.clear();
    server.reply = httpReply(versionFile("2.0.0.0", url));
    check();
    std::vector<std::string> expected{newVersion("2.0.0.0")};
    expected.insert(expected.end(), opened.begin(), opened.end());
    EXPECT_EQ(recorder.events, expected);
  }
  // The server still holds the last reply, whose address is empty, hence the trailing space
  // expected in published.
  recorder.answer = false;
  recorder.events.clear();
  check();
  EXPECT_EQ(recorder.events, std::vector<std::string>{newVersion("2.0.0.0")});
  EXPECT_EQ(published.back(), "2.0.0.0 ");
}

TEST_F(UpdateCheck, ReadsTheVersionFileInItsOwnEncodingWithoutExternalEntities) {
  TempFolder secrets;
  writeBytes(secrets.file("secret"), toBytes("SECRET"));
  // The literal is split after the second \xE9 because the c of "charger" is a hex digit and would
  // be read as part of the escape. The bytes are Latin-1, while the expected text below is UTF-8.
  const QByteArray latin1 = QByteArray(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PAD><Program_Info><Program_Version>1.0.1.5</Program_Version>"
      "</Program_Info><Web_Info><Download_URLs><Primary_Download_URL>https://example.test/t\xE9l\xE9"
      "charger</Primary_Download_URL></Download_URLs></Web_Info></PAD>");
  const QByteArray external = QByteArray::fromStdString(
      "<?xml version=\"1.0\"?><!DOCTYPE PAD [<!ENTITY secret SYSTEM \"file://" + secrets.file("secret") +
      "\">]><PAD><Program_Info><Program_Version>1.0.1.4&secret;</Program_Version></Program_Info>"
      "<Web_Info><Download_URLs><Primary_Download_URL>x</Primary_Download_URL></Download_URLs></Web_Info></PAD>");
  for (const QByteArray& file : {latin1, external}) {
    server.reply = httpReply(file);
    check();
  }
  EXPECT_EQ(published, (std::vector<std::string>{"1.0.1.5 https://example.test/télécharger", "1.0.1.4 x"}));
}

TEST_F(UpdateCheck, RunsOneCheckAtATimeAndEndsItWhenTheComponentGoes) {
  // A component of its own, because the test destroys it in the middle of a check.
  auto component = std::make_unique<TmGetNewVer>(nullptr);
  component->URLCurrVerFile = server.address();
  server.reply.clear();  // the server never answers
  component->CheckNewVersion();
  QElapsedTimer timer;
  timer.start();
  while (server.requests.empty() && timer.elapsed() < 10000) QTest::qWait(5);
  ASSERT_EQ(server.requests.size(), 1);
  component->CheckNewVersion();  // ignored while the first runs
  // Gives a second request time to arrive, had one been sent.
  QTest::qWait(100);
  EXPECT_TRUE(component->checkRunning());
  EXPECT_EQ(server.requests.size(), 1);
  // Destroying the component has to end the waiting transfer quickly and without a message.
  component.reset();
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(UpdateCheck, EachCheckStartsWithAnEmptyBuffer) {
  server.reply = httpReply(versionFile("1.0.1.3"));
  check();
  // Had the first body stayed in the buffer, the two files would now be parsed as one text.
  server.reply = httpReply(versionFile("1.0.1.4"));
  check();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{latestVersion("1.0.1.3"), latestVersion("1.0.1.4")}));
  EXPECT_EQ(server.requests.size(), 2);
}

TEST(UpdateVersions, ReadsTheVersionFileAndRefusesDeeplyNestedOnes) {
  const auto published = readVersionFile(versionFile("1.2.0.7"));
  ASSERT_TRUE(published.has_value());
  EXPECT_EQ(published->version, "1.2.0.7");
  EXPECT_EQ(published->downloadUrl, download);
  // A server sending elements nested 200 000 deep once crashed the program when the tree was freed.
  const int depth = 200000;
  QByteArray deep = versionFile("1.2.0.7");
  // The nested elements go in front of a valid Program_Info, so the file is refused for its depth
  // and not for a lack of data.
  deep.insert(deep.indexOf("<Program_Info>"), QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth));
  EXPECT_FALSE(readVersionFile(deep).has_value());
}

TEST(UpdateVersions, ComparesFourPartVersionsByTheirKey) {
  struct Case {
    const char* published;
    const char* running;
    std::optional<bool> newer;
  };
  const Case cases[] = {
      {"1.0.2.0", "1.0.1.5", true},        // key larger by 95
      {"1.0.1.5", "1.0.1.5", false},
      {"1.0.1.4", "1.0.1.5", false},
      {"2.0.0.0", "1.99.99.99", true},     // larger by 1
      {"1.0.1.100", "1.0.2.0", false},     // equal keys
      {"2", "1.0.1.5", false},             // no "." at all
      {"1.0.1.5", "7", false},
      {"", "1.0.1.5", false},
      {"1.1", "1.0.1.5", true},            // missing parts count as 0
      {"1.0.1.5.1", "1.0.1.5", std::nullopt},
      {"1.0.x.0", "1.0.1.5", std::nullopt},
      {"1.0.-1.0", "1.0.1.5", std::nullopt},
      {"1.0..0", "1.0.1.5", std::nullopt},
      {"99999999999.0.0.0", "1.0.1.5", std::nullopt},
      {" 1.0.2.0 ", "1.0.1.5", true},
      {"2147.0.0.0", "2146.0.0.0", true},
      {"2148.0.0.0", "2147.0.0.0", false}, // the 32-bit key wraps around to below zero
  };
  for (const Case& c : cases)
    EXPECT_EQ(TmGetNewVer::IsNewerVersion(c.published, c.running), c.newer) << c.published << " vs " << c.running;
}

TEST(UpdateVersions, ReadsTheRunningProgramsStrings) {
  widgetApplication();
  TempFolder folder;
  TmGetNewVer checker(nullptr);
  // The old entry shows that the list is emptied even when nothing can be read.
  std::vector<std::string> list{"left over"};
  checker.setOwnExecutable("/bin/true");
  EXPECT_FALSE(checker.ReadOwnVersionStrings(list));
  EXPECT_TRUE(list.empty());
  checker.setOwnExecutable(writeVersionedProgram(
      folder, "velmora",
      versionBlockFixture(0x0409, 1252, {{"ProductName", "Quenmar Velmora"}, {"FileVersion", "1.0.1.5"}, {"Comments", "x"}})));
  EXPECT_TRUE(checker.ReadOwnVersionStrings(list));
  // The file version comes first although the block holds the product name first, and Comments is
  // not passed on.
  EXPECT_EQ(list, (std::vector<std::string>{"1.0.1.5", "Quenmar Velmora"}));
}

}  // namespace
