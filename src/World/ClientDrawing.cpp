/*
 * Holds the one installed drawing; null until setClientDrawing is called.
 */
#include "World/ClientDrawing.h"

namespace {
ClientDrawing* installed = nullptr;
}

ClientDrawing* clientDrawing() { return installed; }

void setClientDrawing(ClientDrawing* drawing) { installed = drawing; }
