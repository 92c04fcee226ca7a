#pragma once

#include "app/FolderIndex.h"

#include <QString>
#include <cstdint>

// What a stamping run tells the window that shows photos (the picture browser): each new file
// it wrote, and at the end the batch to show.
class StampListener {
public:
    virtual ~StampListener() = default;

    // A stamped photo was written under a name that did not exist before.
    virtual void OnFileSaved(const QString& folder, const QString& name, std::int64_t creationTime,
                             std::int64_t lastWriteTime, std::uint64_t size) = 0;
    // Show just these files of the folder (the photos of the run the folder index knows).
    virtual void ShowFolder(const QString& folder, const FileMap& files) = 0;
};
