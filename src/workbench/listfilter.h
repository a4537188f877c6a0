// The list's filter: what a row is searched by, and the filter box above the list.
#pragma once

#include <QString>

#include <string>

struct FileRow;
class FileListModel;
class QLineEdit;
class QTableView;

// The text as the filter compares it: accents taken off, case folded, as UTF-8.
std::string searchFolded(const QString& text);
// The folded file name, title, artist and album of the row, one to a line.
std::string searchKey(const FileRow& row);

// Filters the list live as the box's text changes; the selected row stays selected while it is shown.
void connectFilterBox(QLineEdit* box, QTableView* list, FileListModel* model);
