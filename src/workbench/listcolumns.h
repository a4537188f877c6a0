// The list's optional columns, shown or hidden from the header's context menu, and the columns,
// widths and sort order the settings remember.
#pragma once

#include <array>

#include "workbench/filelist.h"

class QTableView;
struct config;

// The header's context menu: one check item per optional column.
void addColumnMenu(QTableView* list);
// Shows the optional columns the settings name; the others are hidden.
void applyColumnSettings(QTableView* list, const config& settings);
// The widths the settings remember, each column's default where they hold none.
std::array<int, ListColumnCount> rememberedWidths(const config& settings, std::array<int, ListColumnCount> widths);
// Keeps the shown optional columns and every width in the settings.
void rememberColumns(const QTableView* list, config& settings);
