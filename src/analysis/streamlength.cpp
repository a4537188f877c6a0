/*
 * Opens a file, hands it to one format's header reader and gives the length found in seconds.
 */
#include "analysis/streamlength.h"

#include "platform/files.h"

double playTimeOf(const std::string& fileName, StreamLengthReader reader) {
  InputFile file;
  if (!file.open(fileName)) return 0;
  const std::optional<StreamLength> length = reader(file);
  return length ? length->seconds() : 0;
}
