/*
 * Builds the about box at fixed pixel positions, with no layout, and paints its banner in code.
 * The constructor makes the widgets first and ends in FormCreate, which reads the version of the
 * given program file and puts it into the version label and the main window's title. A link label
 * turns a left click into a signal, and the form's handlers open the matching address through the
 * shell. The box is centred over its parent again when it is shown.
 */
#include "links/aboutform.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "links/siteaddresses.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/shell.h"

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont linkFont("MS Sans Serif");
  linkFont.setPixelSize(11);
  linkFont.setUnderline(true);
  setFont(linkFont);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Qt::blue);
  setPalette(colours);
  setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Counts as a click only when the button is let go over the label, so a press dragged off it
  // opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

namespace {

QLabel* placedLabel(QLabel* label, int x, int y) {
  label->move(x, y);
  label->adjustSize();
  return label;
}

}  // namespace

Taboutform::Taboutform(QWidget* mainWindow, const std::string& executable) : QDialog(mainWindow) {
  setObjectName("aboutform");
  setWindowTitle("About Velmora");
  // CustomizeWindowHint turns off the default title-bar hints, so that only the title and the
  // close button asked for here remain.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(300, 274);
  QFont formFont("Tahoma");
  formFont.setPixelSize(11);
  setFont(formFont);

  auto* Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, 300, 101);
  Image1->setPixmap(aboutBanner());

  auto* GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(6, 108, 287, 125);
  Label4 = placedLabel(new QLabel("Version: ", GroupBox1), 16, 16);
  Label4->setObjectName("Label4");
  placedLabel(new QLabel(QString::fromStdString(MakerCopyright), GroupBox1), 16, 40)->setObjectName("Label3");
  placedLabel(new QLabel("Home Page: ", GroupBox1), 16, 64)->setObjectName("Label1");
  auto* Label5 = new LinkLabel(QString::fromStdString(homePage()), GroupBox1);
  placedLabel(Label5, 88, 64)->setObjectName("Label5");
  connect(Label5, &LinkLabel::clicked, this, &Taboutform::Label5Click);
  placedLabel(new QLabel("Support: ", GroupBox1), 16, 88)->setObjectName("Label2");
  auto* Label6 = new LinkLabel(QString::fromStdString(MakerSupportAddress), GroupBox1);
  placedLabel(Label6, 88, 88)->setObjectName("Label6");
  connect(Label6, &LinkLabel::clicked, this, &Taboutform::Label6Click);

  Button1 = new QPushButton("&Close", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(218, 240, 75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &Taboutform::Button1Click);

  // Comes last, because it writes into Label4.
  FormCreate(mainWindow, executable);
}

void Taboutform::FormCreate(QWidget* mainWindow, const std::string& executable) {
  try {
    versionInfo_.setFilename(executable);
  } catch (const VelmoraError& error) {
    // The box still opens, without a version.
    showMessage(MessageKind::Error, error.what());
    // The label stays at "Version: " and the main window's title is left alone.
    return;
  }
  const QString version = QString::fromStdString(versionInfo_.FileVersion());
  Label4->setText("Version: " + version);
  // The label was sized for the bare "Version: " and would cut the number off.
  Label4->adjustSize();
  // Appends to whatever title is there, so building a second form on the same window would add the
  // version twice.
  if (mainWindow) mainWindow->setWindowTitle(mainWindow->windowTitle() + " " + version);
}

std::string Taboutform::ownExecutable() { return QCoreApplication::applicationFilePath().toStdString(); }

void Taboutform::Label5Click() { shellOpen(homePage()); }

void Taboutform::Label6Click() { shellOpen(supportLink()); }

void Taboutform::Button1Click() { close(); }

void Taboutform::showEvent(QShowEvent* event) {
  // For the 300 by 274 box rect().center() is (149, 136), so a parent centred at (800, 500) puts
  // the corner at (651, 364).
  if (parentWidget()) move(parentWidget()->frameGeometry().center() - rect().center());
  Button1->setFocus();
  QDialog::showEvent(event);
}

QPixmap aboutBanner() {
  QPixmap banner(300, 101);
  QPainter painter(&banner);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 300, 101);
  sky.setColorAt(0, QColor(0x12, 0x2B, 0x4A));
  sky.setColorAt(1, QColor(0x1B, 0x7A, 0x8C));
  // A new pixmap holds undefined pixels; this fill covers all of them.
  painter.fillRect(banner.rect(), sky);

  // A sound wave fading out to the right, behind the name.
  QPainterPath wave;
  for (int x = 0; x <= 300; x += 2) {
    const double fade = 1.0 - x / 360.0;
    // Starts at y = 62, as both sines are 0 at x = 0, and strays at most 22 pixels from it; fade
    // falls from 1 to about 0.17 at x = 300.
    const double y = 62 + 22 * fade * std::sin(x / 9.0) * std::sin(x / 53.0);
    if (x == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  painter.setPen(QPen(QColor(255, 255, 255, 70), 2));
  painter.drawPath(wave);
  for (int i = 0; i < 22; ++i) {
    // Scatters the heights between 6 and 34, the same way on each call: i = 1 gives 6 + 37 % 29 =
    // 14, i = 4 gives 6 + 148 % 29 = 9.
    const int height = 6 + (i * 37 % 29);
    painter.fillRect(QRect(170 + i * 6, 92 - height, 3, height), QColor(255, 255, 255, 40 + i * 4));
  }

  QFont name("Tahoma");
  name.setPixelSize(30);
  name.setBold(true);
  painter.setFont(name);
  painter.setPen(Qt::white);
  painter.drawText(QRect(16, 14, 270, 40), Qt::AlignLeft | Qt::AlignVCenter, "Velmora");
  QFont tagline("Tahoma");
  tagline.setPixelSize(12);
  painter.setFont(tagline);
  painter.setPen(QColor(0xD8, 0xEC, 0xF2));
  painter.drawText(QRect(18, 52, 270, 18), Qt::AlignLeft | Qt::AlignVCenter, "Audio tag editor");
  painter.drawText(QRect(18, 76, 150, 16), Qt::AlignLeft | Qt::AlignVCenter, MakerName);
  return banner;
}
