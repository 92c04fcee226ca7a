#pragma once

#include "board/BoardDefinition.h"
#include "board/BoardImageCache.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

// Stamping a photo with the board. This lives beside the image routines rather than in the
// board library because it joins both: the board drawing (which cannot see the album) and the
// album's upright photo loader for the pictures of image cells.

// The board scale of a photo: (f / 21) x (longer side / 1024) x f, in 32-bit floats, with f the
// board's font size. A 21-point board at a longer side of 1024 pixels, growing with the photo.
float PhotoBoardScale(int width, int height, int fontSize);

// The photo's board font: the face at s points converted to pixels as a point font of s x 10
// tenths (truncated) is at 96 pixels per inch, so the drawing does not depend on the screen.
QFont PhotoBoardFont(const QString& face, float s);

// Lays the board out at the photo's scale and draws it onto the image in place, at the
// definition's placement; image cells are read from imageFolder (the work folder by default)
// with the album's photo loader. Returns the board's rectangle on the image. Formula items get
// new texts, as at every layout.
QRect DrawBoardOnImage(QImage& image, const BoardDefinition& definition);
QRect DrawBoardOnImage(QImage& image, const BoardDefinition& definition,
                       const QString& imageFolder);
