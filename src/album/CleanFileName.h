#pragma once

#include <QString>

// Board texts become folder and file names: these helpers strip what a file name cannot hold
// and keep names short.

// Removes every run of white space and each of < > : " / | ? *; the backslash stays (it
// separates nested save folders). "공사 현장" becomes "공사현장".
QString CleanFileName(const QString& text);

// The first maxLength UTF-16 code units of the text. A cut that would split a surrogate pair
// drops its first half too, so the name stays valid Unicode.
QString CutFileName(const QString& text, int maxLength = 36);
