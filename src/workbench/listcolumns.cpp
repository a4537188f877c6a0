/*
 * Ties the list's optional columns, those from FileColumnCount up to ListColumnCount, to the
 * settings. A shown column is kept by its header caption and a width by its column position, so
 * the list needs its model before these functions read a caption. rememberColumns writes both;
 * applyColumnSettings and rememberedWidths take them back, while the header's menu changes only
 * the list itself.
 */
#include "workbench/listcolumns.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include <algorithm>

#include "core/config.h"

namespace {

QString captionOf(const QTableView* list, int column) {
  return list->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

}  // namespace

void addColumnMenu(QTableView* list) {
  QHeaderView* header = list->horizontalHeader();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(header, &QWidget::customContextMenuRequested, list, [list, header](const QPoint& at) {
    auto* menu = new QMenu(list);
    // The menu is built anew at each request, so its check marks follow the list as it is now.
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int column = FileColumnCount; column < ListColumnCount; ++column) {
      QAction* item = menu->addAction(captionOf(list, column));
      item->setCheckable(true);
      // Set before toggled is connected, so that filling the menu hides or shows nothing.
      item->setChecked(!list->isColumnHidden(column));
      QObject::connect(item, &QAction::toggled, list, [list, column](bool shown) { list->setColumnHidden(column, !shown); });
    }
    menu->popup(header->viewport()->mapToGlobal(at));
  });
}

void applyColumnSettings(QTableView* list, const config& settings) {
  for (int column = FileColumnCount; column < ListColumnCount; ++column) {
    const std::string caption = captionOf(list, column).toStdString();
    // The caption must match exactly; a remembered name that fits no column has no effect.
    const bool shown = std::find(settings.shownColumns.begin(), settings.shownColumns.end(), caption) !=
                       settings.shownColumns.end();
    list->setColumnHidden(column, !shown);
  }
}

std::array<int, ListColumnCount> rememberedWidths(const config& settings, std::array<int, ListColumnCount> widths) {
  // Widths remembered for another set of columns are not taken.
  if (settings.columnWidths.size() != widths.size()) return widths;
  // A zero, as rememberColumns writes for a hidden column, leaves the default: a default of 70
  // stays 70 with a remembered 0 and becomes 90 with a remembered 90.
  for (std::size_t column = 0; column < widths.size(); ++column)
    if (settings.columnWidths[column] > 0) widths[column] = settings.columnWidths[column];
  return widths;
}

void rememberColumns(const QTableView* list, config& settings) {
  settings.shownColumns.clear();
  for (int column = FileColumnCount; column < ListColumnCount; ++column)
    if (!list->isColumnHidden(column)) settings.shownColumns.push_back(captionOf(list, column).toStdString());
  // A hidden column has no width of its own; it keeps the one it was given.
  settings.columnWidths.clear();
  for (int column = 0; column < ListColumnCount; ++column)
    settings.columnWidths.push_back(list->isColumnHidden(column) ? 0 : list->columnWidth(column));
}
