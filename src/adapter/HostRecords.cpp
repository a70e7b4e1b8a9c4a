/*
 * Maps a frame-grabber format number to the host's code; format 6, for example, gives 2 when
 * planar and 11 otherwise.
 */
#include "adapter/HostRecords.h"

std::int32_t toHostPixelFormat(std::uint32_t format, bool planar)
{
    switch (format) {
    case 1:
        return 9;
    case 2:
        return planar ? 2 : 7;
    case 3:
        return 0;
    case 4:
        return 1;
    case 6:
        return planar ? 2 : 11;
    default:
        return -1;
    }
}
