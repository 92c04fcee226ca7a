#pragma once

#include <QColor>
#include <QString>

// Writes test photos: a JPEG of the given size and colour, optionally with an EXIF orientation
// tag (1-8). A small mark in the top-left corner shows which way the stored pixels face.
struct PhotoMaker {
    static bool WriteJpeg(const QString& path, int width, int height,
                          QColor color = QColor(90, 140, 200), int orientation = 0,
                          int quality = 90);
    // The JPEG bytes themselves.
    static QByteArray JpegBytes(int width, int height, QColor color = QColor(90, 140, 200),
                                int orientation = 0, int quality = 90);
};
