#pragma once

#include "app/FolderIndex.h"

class Progress;

// Bringing the album database's folder and file rows in line with the folder index. Rows of
// vanished folders and files go, new ones come, and a file whose times or size changed gets the
// new values and loses its cached thumbnail; unchanged files keep theirs.

// The whole database against the path map of a full scan, in one transaction. The progress
// (may be null) shows the two phases; a cancel commits what was done. Nothing happens when no
// database is open.
void SyncAll(Progress* progress, const PathMap& pathMap);

// One folder and its sub-tree. The caller holds a transaction (CAlbumDB::Transaction). Folders
// without a directory row are left to the next SyncAll. False when the folder is not below the
// work folder or the sub-folder listing fails.
bool SyncFolder(Progress* progress, const FolderNode& node);
