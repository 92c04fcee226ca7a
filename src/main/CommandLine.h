#pragma once

#include <QStringList>
#include <functional>

// One sub-command of the MarovinBoard command line ("stamp", "serve", ...). Each command file
// adds itself to the table in main.cpp.
struct Command {
    const char* name;
    const char* usage;   // one line for --help, after "MarovinBoard "
    bool needsGui;       // needs fonts and painting (runs on the offscreen platform headless)
    std::function<int(const QStringList& args)> run;
};
