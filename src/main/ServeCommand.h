#pragma once

#include <QStringList>

// `MarovinBoard serve`: runs the photo backup service without windows until SIGINT or
// SIGTERM, printing the service log to standard output; returns the exit status.
int RunServeCommand(const QStringList& args);
