// The rows each format supplies to the dispatch table, over the table's shared format objects.
#pragma once

#include "workbench/dispatch.h"

// ".wma": attributes through the metadata editor; no long-lived format object.
FormatRow makeWmaRow();
