#include "sim/Sim.h"

int main(int argc, char** argv) { return sim::runMain(argc, argv, FUSELAB_CONTENT_DIR); }
