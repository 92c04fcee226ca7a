// MarovinBoard: construction-site record photos with a board stamped on them.

#include "main/CommandLine.h"
#include "main/ConsolePrompter.h"
#include "main/LedgerCommand.h"
#include "main/ServeCommand.h"
#include "main/StampCommand.h"
#include "main/Startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Built once on first use. The usage strings are printed as they stand, and only stamp asks for a
// GUI application.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"serve", "serve                    run the photo backup service until SIGINT/SIGTERM", false,
         RunServeCommand},
        {"ledger", "ledger OUT.xlsx PATH...  photo ledger workbook of photos or folders", false,
         RunLedgerCommand},
        {"stamp", "stamp [--overwrite] PATH...  stamp photos or folders with the stored board", true,
         RunStampCommand},
    };
    return commands;
}

void PrintUsage(FILE* out) {
    std::fprintf(out, "Usage: MarovinBoard [COMMAND] [ARGS...]\n\n"
                      "Without a command, the program's windows start.\n\n"
                      "Commands:\n");
    for (const Command& command : Commands())
        std::fprintf(out, "  MarovinBoard %s\n", command.usage);
    std::fprintf(out, "  MarovinBoard --help       this text\n"
                      "  MarovinBoard --version    the program's version\n");
}

// Names must match exactly and with case; an unknown name gives nullptr.
const Command* FindCommand(const QString& name) {
    for (const Command& command : Commands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // value(0) yields an empty string when no argument was given, so these tests fall through to
    // the empty case. --version and --help are recognised only as the first argument.
    if (args.value(0) == QLatin1String("--version")) {
        std::printf("MarovinBoard %s\n", MAROVIN_VERSION);
        return 0;
    }
    if (args.value(0) == QLatin1String("--help") || args.value(0) == QLatin1String("-h")) {
        PrintUsage(stdout);
        return 0;
    }

    if (args.isEmpty()) {
        // The windows arrive with the starter window; until then the usage is all there is.
        PrintUsage(stdout);
        return 0;
    }

    // The first argument picks the command; the rest reach it through args.mid(1).
    const Command* command = FindCommand(args.first());
    // An unknown command prints the usage to stderr and ends with status 2, the same status the
    // commands use for usage errors.
    if (!command) {
        std::fprintf(stderr, "MarovinBoard: unknown command \"%s\"\n\n",
                     args.first().toLocal8Bit().constData());
        PrintUsage(stderr);
        return 2;
    }

    // No application object exists during the checks above, so --help, --version and unknown
    // commands never create one. This object outlives both the command and ExitApplication.
    std::unique_ptr<QCoreApplication> app;
    // A QT_QPA_PLATFORM value already set by the user is left as it is.
    if (command->needsGui) {
        // Painting text needs a GUI application; without a display it runs off-screen.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    ConsolePrompter prompter;
    // The exit sequence runs after an early end of start-up as well.
    const int status = StartApplication(prompter) ? command->run(args.mid(1)) : 1;
    ExitApplication();
    return status;
}
