#pragma once

#include <QImage>
#include <QStringList>
#include <future>

// Loads the stamping sources of a list of photos in order, decoding the next photo on a second
// thread while the caller works on the current one. Decoding has no side effects, so the
// caller's questions and results keep their order; at most two photos are decoded at a time,
// each fitted to the save width as it is decoded.
class PhotoPrefetcher {
public:
    PhotoPrefetcher(QStringList paths, int saveWidth, bool ahead);
    ~PhotoPrefetcher();
    PhotoPrefetcher(const PhotoPrefetcher&) = delete;
    PhotoPrefetcher& operator=(const PhotoPrefetcher&) = delete;

    // The next photo's source (null when it does not decode). Call once per path, in order.
    QImage Next();

private:
    void StartNext();

    QStringList paths_;
    int saveWidth_;
    bool ahead_;
    qsizetype next_ = 0; // index of the next path to hand out
    std::future<QImage> pending_;
};
