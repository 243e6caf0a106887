#include <iostream>

#include "Core/Log.h"
#include "Core/Program.h"
#include "Core/Startup.h"
#include "World/GameContent.h"

int main() {
    programKind = ProgramKind::Client;
    startCoreServices();
    GameContent content;
    Log::error("The graphical client is not built yet; run kettlebrim-server instead.");
    return 1;
}
