// A library in the runtime tree's lib/, where the adapter lies, that links both camera libraries
// as the adapter does: loading it shows that it finds them from its own place.

#include "netcamkit/netcamkit.h"
#include "quor_genicam/quor_genicam.h"

#if defined(_WIN32)
#define CAMERA_LINK_PROBE_API extern "C" __declspec(dllexport)
#else
#define CAMERA_LINK_PROBE_API extern "C" __attribute__((visibility("default")))
#endif

/// A call into each library: the text of a netcamkit status and the status of a quor_genicam
/// call on a handle that names nothing.
CAMERA_LINK_PROBE_API const char* cameraLinkProbe(int32_t* genicamStatus)
{
    *genicamStatus = Qgc_getPortCount(0);
    return Eth_getErrorDescription(EthErrorInvalidHandle);
}
