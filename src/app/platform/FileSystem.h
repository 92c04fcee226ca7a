#pragma once

#include <QString>

// Makes sure a folder exists, creating every missing parent. Succeeds when the folder exists
// afterwards, or when the path exists already as anything (the caller's later writes report
// what is wrong then); fails when a piece of the path cannot be created.
bool EnsureFolder(const QString& path);

// The default work folder of this platform: C:\MAROVIN\BOARD on Windows, ~/MAROVIN/BOARD else.
QString DefaultWorkFolder();
