/*
 * Raises a netcamkit failure with the library's own description of the status.
 */
#include "camera/CameraLibraryError.h"

#include "netcamkit/netcamkit.h"

#include <stdexcept>

void raiseNetcamkitFailure(const char* what, std::int32_t status)
{
    throw std::runtime_error(what + libraryText(Eth_getErrorDescription(status)));
}
