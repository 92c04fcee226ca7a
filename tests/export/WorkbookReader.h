#pragma once

#include <QJsonObject>
#include <QString>

// Reads a written .xlsx with an independent reader (openpyxl under Debian's /usr/bin/python3,
// plus the drawing parts read straight from the package) and returns what it found: sheet
// names, merged ranges, row heights, column widths, cell values and formulas, page setup, print
// area, and the anchors of every picture. `error` is set when the reader could not run.
QJsonObject ReadWorkbook(const QString& path, QString* error);
