#pragma once

#include <QImage>
#include <QStringList>
#include <deque>
#include <future>

// Loads the stamping sources of a list of photos in order, decoding the next photos on other
// threads while the caller draws and writes the current one. Decoding has no side effects, so
// the caller's questions and results keep their order. JPEG photos are decoded straight to a
// reduced size and so never held at full size; a photo of any other format is decoded alone,
// so that at most one full-size picture is in memory at a time.
class PhotoPrefetcher {
public:
    // inFlight: how many photos may be decoding at once (0: each is decoded when asked for).
    PhotoPrefetcher(QStringList paths, int saveWidth, int inFlight);
    ~PhotoPrefetcher();
    PhotoPrefetcher(const PhotoPrefetcher&) = delete;
    PhotoPrefetcher& operator=(const PhotoPrefetcher&) = delete;

    // The next photo's source (null when it does not decode). Call once per path, in order.
    QImage Next();

private:
    void StartDecodes();

    QStringList paths_;
    int saveWidth_;
    int inFlight_;
    qsizetype started_ = 0; // paths whose decode has begun
    qsizetype handed_ = 0;  // paths handed out by Next
    std::deque<std::future<QImage>> pending_;
};
