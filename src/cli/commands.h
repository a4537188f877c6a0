// The four commands of velmora-tag; each gives the exit status: 0 when every named file was processed, 1 otherwise.
#pragma once

#include "cli/arguments.h"
#include "core/dispatch.h"

int listFolder(const TagDispatch& dispatch, const Arguments& arguments);
int showFiles(const TagDispatch& dispatch, const Arguments& arguments);
int saveFiles(const TagDispatch& dispatch, const Arguments& arguments);
int removeTags(const TagDispatch& dispatch, const Arguments& arguments);
