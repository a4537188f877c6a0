/*
 * Moves the settings record between memory and QSettings, and keeps a separate list of recent
 * formats for each dialog. The read helpers check the type of a stored value and return the
 * caller's fallback when it does not fit. SaveConfig() therefore has to write the forms they
 * accept: flags as 1 or 0, lists as one text with commas, the archive path as text or bytes.
 */
#include "workbench/settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "core/dispatch.h"

config AppConfig;

namespace {

constexpr const char* Maker = "Quenmar";
constexpr const char* Program = "Velmora";
constexpr const char* Group = "Settings";
constexpr const char* AskBeforeDiscardingKey = "askBeforeDiscardingEdits";
constexpr const char* VerifyAudioKey = "verifyAudio";
constexpr const char* HistoryMegabytesKey = "historyMegabytes";
constexpr const char* HistoryDaysKey = "historyDays";

std::string programFolder() { return (QCoreApplication::applicationDirPath() + '/').toStdString(); }

std::string readString(const QSettings& store, const char* name, const std::string& fallback) {
  const QVariant value = store.value(name);
  // A missing value comes back as an invalid QVariant, whose type is not QString either, so it
  // takes the fallback too.
  if (value.typeId() != QMetaType::QString) return fallback;
  return value.toString().toStdString();
}

// A 32-bit integer, written as such or read back from the file as its decimal text.
int readNumber(const QSettings& store, const char* name, int fallback) {
  const QVariant value = store.value(name);
  bool isNumber = false;
  qint64 number = 0;
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::QString)
    number = value.toString().toLongLong(&isNumber);
  // Parsing in 64 bits lets this check see what does not fit: "3000000000" parses but is above
  // 2147483647, so the fallback is returned instead of a wrapped number.
  if (!isNumber || number < INT32_MIN || number > INT32_MAX) return fallback;
  return static_cast<int>(number);
}

// Any number but 0 is true; a text such as "true" is no number and gives the fallback.
bool readFlag(const QSettings& store, const char* name, bool fallback) {
  return readNumber(store, name, fallback ? 1 : 0) != 0;
}

// A list of words or numbers is kept as one text, its items separated by commas.
std::vector<std::string> readWords(const QSettings& store, const char* name) {
  std::vector<std::string> words;
  // Skipping empty parts makes an empty text an empty list instead of a list of one empty word.
  for (const QString& word : QString::fromStdString(readString(store, name, "")).split(',', Qt::SkipEmptyParts))
    words.push_back(word.trimmed().toStdString());
  return words;
}

std::vector<int> readNumbers(const QSettings& store, const char* name) {
  std::vector<int> numbers;
  for (const std::string& word : readWords(store, name)) {
    bool isNumber = false;
    const int number = QString::fromStdString(word).toInt(&isNumber);
    // One bad or negative item empties the whole list, since dropping it alone would move the
    // later ones to other places: "120,x,80" gives nothing, not 120 and 80.
    if (!isNumber || number < 0) return {};
    numbers.push_back(number);
  }
  return numbers;
}

// The counterpart of readWords() and readNumbers(). Items are not escaped, so a word with a comma
// in it would come back as two.
template <typename Item>
QString joined(const std::vector<Item>& items) {
  QStringList texts;
  for (const Item& item : items) {
    if constexpr (std::is_same_v<Item, int>) texts << QString::number(item);
    else texts << QString::fromStdString(item);
  }
  return texts.join(',');
}

// A folder's path is bytes: stored as text when it is valid UTF-8, and as the bytes themselves
// otherwise, so that no name loses its bytes on the way through the store.
std::string readPath(const QSettings& store, const char* name) {
  const QVariant value = store.value(name);
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().toStdString();
  return readString(store, name, "");
}

QVariant storedPath(const std::string& path) {
  const QString text = QString::fromStdString(path);
  // Bytes that are not UTF-8 become replacement characters in the QString, so the way back
  // differs: a lone byte E9 returns as EF BF BD, and the path is then stored as bytes.
  if (text.toStdString() == path) return text;
  return QByteArray::fromStdString(path);
}

}  // namespace

void LoadConfig(config& settings) {
  QSettings store(Maker, Program);
  if (store.status() != QSettings::NoError) return;
  store.beginGroup(Group);
  settings.path = readString(store, "path", programFolder());
  settings.archive = readPath(store, "archive");
  for (const RowDeclaration* row : declaredRows())
    settings.fileTypes[row->settingsKey] = readFlag(store, row->settingsKey.c_str(), row->listedByDefault);
  settings.includeSubfolders = readFlag(store, "subfolders", false);
  settings.shownColumns = readWords(store, "columns");
  settings.columnWidths = readNumbers(store, "columnWidths");
  settings.sortColumn = readNumber(store, "sortColumn", 0);
  settings.sortDown = readFlag(store, "sortDown", true);
  settings.askBeforeDiscardingEdits = readFlag(store, AskBeforeDiscardingKey, true);
  settings.verifyAudio = readFlag(store, VerifyAudioKey, true);
  // The fallback is the value already in the record, so the caller's defaults hold; a negative
  // number, stored or passed in, becomes 0.
  settings.historyMegabytes = std::max(0, readNumber(store, HistoryMegabytesKey, settings.historyMegabytes));
  settings.historyDays = std::max(0, readNumber(store, HistoryDaysKey, settings.historyDays));
}

void SaveConfig(const config& settings) {
  QSettings store(Maker, Program);
  // A store that could not be read is left as it is rather than overwritten.
  if (store.status() != QSettings::NoError) return;
  store.beginGroup(Group);
  store.setValue("path", QString::fromStdString(settings.path));
  store.setValue("archive", storedPath(settings.archive));
  for (const RowDeclaration* row : declaredRows())
    store.setValue(QString::fromStdString(row->settingsKey), settings.lists(row->settingsKey) ? 1 : 0);
  store.setValue("subfolders", settings.includeSubfolders ? 1 : 0);
  store.setValue("columns", joined(settings.shownColumns));
  store.setValue("columnWidths", joined(settings.columnWidths));
  store.setValue("sortColumn", settings.sortColumn);
  store.setValue("sortDown", settings.sortDown ? 1 : 0);
  store.setValue(AskBeforeDiscardingKey, settings.askBeforeDiscardingEdits ? 1 : 0);
  store.setValue(VerifyAudioKey, settings.verifyAudio ? 1 : 0);
  store.setValue(HistoryMegabytesKey, settings.historyMegabytes);
  store.setValue(HistoryDaysKey, settings.historyDays);
  store.endGroup();
  store.sync();
}

// The key lies outside the "Settings" group. toStringList() gives an empty list for a missing
// value and a list of one for a lone text.
std::vector<std::string> loadFormatHistory(const std::string& dialog) {
  QSettings store(Maker, Program);
  std::vector<std::string> formats;
  for (const QString& format : store.value("Convert/" + QString::fromStdString(dialog)).toStringList())
    formats.push_back(format.toStdString());
  return formats;
}

void rememberFormat(const std::string& dialog, const std::string& format) {
  constexpr std::size_t kept = 10;
  // The new format goes first and its earlier copy is left out: b added to a, b, c gives b, a, c.
  // With ten others stored, nine follow it and the oldest drops off.
  QStringList formats{QString::fromStdString(format)};
  for (const std::string& earlier : loadFormatHistory(dialog))
    if (earlier != format && static_cast<std::size_t>(formats.size()) < kept) formats.push_back(QString::fromStdString(earlier));
  QSettings store(Maker, Program);
  if (store.status() != QSettings::NoError) return;
  store.setValue("Convert/" + QString::fromStdString(dialog), formats);
  store.sync();
}
