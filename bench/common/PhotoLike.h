#pragma once

#include <QImage>

// A photo-like picture for benchmarks: shapes over a gradient with sensor-like noise, so that
// its JPEG is as large and as slow to decode as a camera's. The same seed and shape count give
// the same picture.
QImage PhotoLike(int width, int height, quint32 seed, int shapes);
