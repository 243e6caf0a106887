/*
 * Reads the shared frame counter, the number of frames begun so far.
 */
#include "Graphics/GraphicsContext.h"

#include "Presentation/FrameCounter.h"

uint64_t GraphicsContext::getFrameCounter() {
    return frameCounter.load();
}
