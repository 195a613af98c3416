// tinygltf's implementation, compiled into the model fuzz program from the packaged header (the way
// Debian's README for it describes) so that coverage and the sanitizers reach its JSON and container
// parsing too. The program's own definitions take the place of the shared library's, which the game
// links; the engine's loader above it is the same code either way.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
