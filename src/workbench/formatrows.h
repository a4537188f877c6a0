// The rows each format supplies to the dispatch table, over the table's shared format objects.
#pragma once

#include "workbench/dispatch.h"

class TOggVorbis;
FormatRow makeOggRow(TOggVorbis& ogg);
