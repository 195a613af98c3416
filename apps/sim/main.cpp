#include "sim/Sim.h"

#if FUSELAB_SIM_DRAWS
#include "sim/desktop/OffscreenDrawing.h"
#endif

int main(int argc, char** argv) {
#if FUSELAB_SIM_DRAWS
    return sim::runMain(argc, argv, FUSELAB_CONTENT_DIR, sim::openOffscreenDrawing);
#else
    // A build without the desktop backend: --render says it cannot draw.
    return sim::runMain(argc, argv, FUSELAB_CONTENT_DIR);
#endif
}
