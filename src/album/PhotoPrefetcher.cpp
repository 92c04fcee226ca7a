#include "album/PhotoPrefetcher.h"

#include "album/ImageRoutines.h"

#include <QFile>
#include <system_error>

namespace {

bool StartsLikeJpeg(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == QByteArray("\xFF\xD8", 2);
}

std::future<QImage> DecodeLater(const QString& path, int saveWidth) {
    try {
        return std::async(std::launch::async, &LoadBoardSource, path, saveWidth);
    } catch (const std::system_error&) {
        // No thread to be had: the photo is decoded when it is asked for.
        return std::async(std::launch::deferred, &LoadBoardSource, path, saveWidth);
    }
}

} // namespace

PhotoPrefetcher::PhotoPrefetcher(QStringList paths, int saveWidth, int inFlight)
    : paths_(std::move(paths)), saveWidth_(saveWidth), inFlight_(inFlight) {
    StartDecodes();
}

PhotoPrefetcher::~PhotoPrefetcher() {
    // Decodes still running are waited for: the run is over only when no thread works for it.
    for (auto& decode : pending_)
        if (decode.valid())
            decode.wait();
}

void PhotoPrefetcher::StartDecodes() {
    while (started_ < paths_.size() && qsizetype(pending_.size()) < inFlight_) {
        // Anything but a JPEG may be decoded at full size: it waits until it is decoded alone.
        if (!pending_.empty() && !StartsLikeJpeg(paths_.at(started_)))
            break;
        pending_.push_back(DecodeLater(paths_.at(started_), saveWidth_));
        ++started_;
    }
}

QImage PhotoPrefetcher::Next() {
    if (handed_ >= paths_.size())
        return {};
    if (inFlight_ <= 0)
        return LoadBoardSource(paths_.at(handed_++), saveWidth_);
    StartDecodes();
    QImage image = pending_.front().get();
    pending_.pop_front();
    ++handed_;
    StartDecodes();
    return image;
}
