#pragma once
// The start-up that both programs share, in order: the log, the build version
// line, the configuration file, the worker pool and the registries.
void startCoreServices();

// Fills the program-wide registries in their fixed order.
void fillRegistries();
