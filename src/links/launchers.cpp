#include "links/launchers.h"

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
