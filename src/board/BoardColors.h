#pragma once

#include <QColor>

// The colours of the board drawing, in the window and on photos.
namespace BoardColors {
inline const QColor WindowBackground(128, 128, 128);
inline const QColor BoardBackground(255, 255, 255);
inline const QColor Current(251, 155, 39); // current and selected cells, reference tags
inline const QColor Hovered(145, 148, 255);
inline const QColor DropTarget(145, 148, 255, 100);
inline const QColor Dragged(251, 155, 39, 160);
inline const QColor InsertionBand(145, 148, 255, 160);
inline const QColor Ink(0, 0, 0); // lines and text
inline const QColor FolderNameText(255, 0, 0);
inline const QColor FileNameText(0, 0, 255);
inline const QColor Halo(255, 255, 255);
} // namespace BoardColors
