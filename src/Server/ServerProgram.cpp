/*
 * Joins the process arguments into one command string and runs the server in the mode that string
 * names.
 */
#include "Server/ServerProgram.h"

#include <iostream>

#include "Core/Program.h"
#include "Core/Startup.h"
#include "Net/ServerInit.h"
#include "Net/ServerLoop.h"
#include "World/GameContent.h"

std::string commandLineText(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text.push_back(' ');
        text.append(argv[i]);
    }
    // Skips leading blanks and control bytes, all below '!'. For example, the arguments "" and
    // "--init" join to " --init", which becomes "--init".
    size_t start = 0;
    while (start < text.size() && static_cast<unsigned char>(text[start]) < '!') ++start;
    return text.substr(start);
}

int serverMain(const std::string& commandLine) {
    programKind = ProgramKind::Server;
    startCoreServices();
    // Stays alive until serverMain returns, whichever mode runs.
    GameContent content;

    int exitCode = 0;
    if (commandLine.empty()) {
        exitCode = startServer() ? 0 : 1;
    } else if (commandLine == "--init") {
        exitCode = serverInit() ? 0 : 1;
    } else {
        // An unknown command returns 1 at once, without starting either mode.
        std::cerr << "kettlebrim-server: unknown command '" << commandLine << "'" << std::endl;
        return 1;
    }
    return exitCode;
}
