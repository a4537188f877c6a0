// velmora-tag cover: show, set, remove or extract the front cover of audio files.
#pragma once

#include <string>
#include <vector>

// The arguments behind "cover": FILE... [--set IMAGE | --remove | --extract OUT]. The exit status;
// 2 for arguments it does not take.
int coverCommand(const std::vector<std::string>& args);
