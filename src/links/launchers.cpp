#include "links/launchers.h"

#include <QFile>
#include <QSettings>

#include "links/siteaddresses.h"
#include "platform/messages.h"
#include "platform/shell.h"

const std::array<SiblingProgram, 6> SiblingPrograms = {{
    {"Audio Recorder", "Recorder", "recorder", "AudioRecorder", "audiorecorder", false, "/audiorecorder/"},
    {"Audio Converter", "Converter", "converter", "AudioConverter", "audioconverter", true, "/audioconverter/"},
    {"Pitch and Tempo Changer", "Pitch/Tempo", "pitch", "PitchTempo", "pitchtempo", true, "/pitchtempo/"},
    {"MIDI Converter", "MIDI Converter", nullptr, "MidiConverter", "midiconverter", true, "/midiconverter/"},
    {"Audio CD Burner", "CD Burner", nullptr, "CdBurner", "cdburner", true, "/cdburner/"},
    {"Waveform Editor", "Editor", "editor", "WaveEditor", "waveeditor", true, "/waveeditor/"},
}};

// Recorder, converter, waveform editor, pitch and tempo changer.
const std::array<std::size_t, 4> SiblingToolBarRows = {0, 1, 5, 2};

std::string siblingWebPage(const SiblingProgram& program) {
  return siteAddress(program.pagePath) + "?ref=velmora";
}

namespace {

// The "path" value of the group [Settings] in the other program's settings file, read whole to the
// end of its line: QSettings alone would read a comma as a list separator and a semicolon as the
// start of a comment. A value in double quotes is the form Qt writes, with its escapes, and Qt
// reads it back. The bytes are kept as they are: a folder name need not be UTF-8.
std::string installFolder(const QString& settingsKey) {
  const QSettings settings(MakerName, settingsKey);
  QFile file(settings.fileName());
  if (!file.open(QIODevice::ReadOnly)) return {};
  bool inGroup = false;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (line.startsWith('[')) {
      inGroup = line == "[Settings]";
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (!inGroup || equals < 0 || line.left(equals).trimmed() != "path") continue;
    const QByteArray value = line.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
      return settings.value("Settings/path").toString().toStdString();
    return value.toStdString();
  }
  return {};
}

}  // namespace

void LaunchSiblingProgram(const std::string& settingsKey, const std::string& programFile,
                          const std::string& fileArgument, const std::string& webPage) {
  // Reading settings creates nothing when the other program never stored any.
  const std::string folder = installFolder(QString::fromStdString(settingsKey));
  if (!folder.empty()) {
    shellStart(folder + programFile, fileArgument);
    return;
  }
  showMessage(MessageKind::Information, "Component not found\r\nPlease download and install it from our site.");
  shellOpen(webPage);
}

void launchSibling(const SiblingProgram& program, const std::string& selectedFile) {
  LaunchSiblingProgram(program.settingsKey, program.programFile, program.passesFile ? selectedFile : "",
                       siblingWebPage(program));
}
