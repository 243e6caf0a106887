#include <iostream>

#include "Core/Log.h"
#include "Core/Program.h"
#include "Core/Startup.h"

int main() {
    programKind = ProgramKind::Client;
    startCoreServices();
    Log::error("The graphical client is not built yet; run kettlebrim-server instead.");
    return 1;
}
