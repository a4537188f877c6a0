#include "links/launchers.h"

#include <QSettings>

#include "links/siteaddresses.h"
#include "platform/messages.h"
#include "platform/shell.h"

const std::array<SiblingProgram, 6> SiblingPrograms = {{
    {"Recorder", "AudioRecorder", "audiorecorder", false, 1, "/audiorecorder/"},
    {"Converter", "AudioConverter", "audioconverter", true, 2, "/audioconverter/"},
    {"Pitch && Tempo", "PitchTempo", "pitchtempo", true, 4, "/pitchtempo/"},
    {"MIDI Converter", "MidiConverter", "midiconverter", true, 0, "/midiconverter/"},
    {"CD Burner", "CdBurner", "cdburner", true, 0, "/cdburner/"},
    {"Wave Editor", "WaveEditor", "waveeditor", true, 3, "/waveeditor/"},
}};

std::string siblingWebPage(const SiblingProgram& program) {
  return siteAddress(program.pagePath) + "?ref=velmora";
}

void LaunchSiblingProgram(const std::string& settingsKey, const std::string& programFile,
                          const std::string& fileArgument, const std::string& webPage) {
  // Reading settings creates nothing when the other program never stored any.
  const QSettings settings(MakerName, QString::fromStdString(settingsKey));
  const std::string folder = settings.value("Settings/path").toString().toStdString();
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
