#include "album/PhotoPrefetcher.h"

#include "album/ImageRoutines.h"

#include <system_error>

PhotoPrefetcher::PhotoPrefetcher(QStringList paths, int saveWidth, bool ahead)
    : paths_(std::move(paths)), saveWidth_(saveWidth), ahead_(ahead) {
    if (ahead_)
        StartNext();
}

PhotoPrefetcher::~PhotoPrefetcher() {
    // A decode still running is waited for: the run is over only when no thread works for it.
    if (pending_.valid())
        pending_.wait();
}

void PhotoPrefetcher::StartNext() {
    if (next_ >= paths_.size())
        return;
    try {
        pending_ = std::async(std::launch::async, &LoadBoardSource, paths_.at(next_), saveWidth_);
    } catch (const std::system_error&) {
        // No thread to be had: the photo is decoded when it is asked for.
        pending_ =
            std::async(std::launch::deferred, &LoadBoardSource, paths_.at(next_), saveWidth_);
    }
}

QImage PhotoPrefetcher::Next() {
    if (next_ >= paths_.size())
        return {};
    if (!ahead_)
        return LoadBoardSource(paths_.at(next_++), saveWidth_);
    QImage image = pending_.get();
    ++next_;
    StartNext();
    return image;
}
