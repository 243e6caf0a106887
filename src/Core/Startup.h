#pragma once
// The start-up that both programs share, in order: the log, the build version
// line, the configuration file and the worker pool. The game's content comes
// after it (World/GameContent.h).
void startCoreServices();
