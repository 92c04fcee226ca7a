#pragma once

#include <QStringList>

// `MarovinBoard stamp [--overwrite] PATH...`; returns the exit status.
int RunStampCommand(const QStringList& args);
