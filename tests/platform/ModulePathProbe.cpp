// The platform layer in a module of its own, so that a test can load it from a path of its
// choosing and ask it for its own path.
#include "platform/os.h"

extern "C" __attribute__((visibility("default"))) bool probeOwnModulePath(char* buffer, std::size_t size)
{
    return quor::templates::platform::os::ownModulePath(buffer, size);
}
