// Where Velmora keeps what must outlive a process (the save journal, the history of saves):
// $XDG_STATE_HOME/velmora, ~/.local/state/velmora by default.
#pragma once

#include <string>

std::string velmoraStateFolder();
// The folder and any missing parents, private to the user; each new name is flushed into its parent.
bool makePrivateFolders(const std::string& folder);
