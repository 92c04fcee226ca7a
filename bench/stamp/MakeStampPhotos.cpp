// Writes camera-like JPEG photos for the stamping benchmark: smooth gradients with fine noise,
// so they decode about as slowly as real photos of that size (a flat colour decodes far faster).
//   stamp_bench_photos FOLDER COUNT WIDTH HEIGHT
// A few distinct photos are made and copied to reach COUNT files (photo0001.jpg, ...).
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>

namespace {

QImage MakePhoto(int width, int height, int variant) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(quint32(variant + 1));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(48)) - 24;
            const int r = 60 + (x * 120 / width) + noise;
            const int g = 90 + (y * 100 / height) + noise + variant * 10;
            const int b = 160 - (x * 60 / width) + noise;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkGray, width / 200));
    for (int i = 0; i < 40; ++i) // some edges, as in a scene
        painter.drawLine(random.bounded(width), random.bounded(height), random.bounded(width),
                         random.bounded(height));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: stamp_bench_photos FOLDER COUNT WIDTH HEIGHT\n");
        return 2;
    }
    const QString folder = args[1];
    const int count = args[2].toInt(), width = args[3].toInt(), height = args[4].toInt();
    const int variants = std::min(count, 5);
    for (int v = 0; v < variants; ++v) {
        const QString first =
            QStringLiteral("%1/photo%2.jpg").arg(folder).arg(v + 1, 4, 10, QLatin1Char('0'));
        QImageWriter writer(first, "jpeg");
        writer.setQuality(92);
        if (!writer.write(MakePhoto(width, height, v))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(first));
            return 1;
        }
    }
    for (int i = variants; i < count; ++i) {
        const QString source = QStringLiteral("%1/photo%2.jpg")
                                   .arg(folder)
                                   .arg(i % variants + 1, 4, 10, QLatin1Char('0'));
        const QString target =
            QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!QFile::copy(source, target))
            return 1;
    }
    return 0;
}
