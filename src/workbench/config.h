// The program's settings record; the window loads and saves it through its settings store.
#pragma once

#include <string>

struct config {
  std::string path;
  std::string archive;
  bool mp3 = false;
  bool wma = false;
  bool ape = false;
  bool ogg = false;
};
