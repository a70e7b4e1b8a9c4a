/*
 * Maps board type codes to display names; these are string literals, so a caller may keep the
 * pointer and must not free it, and has to expect null for other codes.
 */
#include "BoardTypes.h"

#include "framekit5/framekit5.h"

namespace fk5 {

const char* builtInBoardName(std::int32_t type)
{
    switch (type) {
    case FkBoardTypeGigEDual: return "FK GigE Vision Dual";
    case FkBoardTypeGigEQuad: return "FK GigE Vision Quad";
    case FkBoardTypeGenICamA2: return "FK GenICam A2";
    case FkBoardTypeGenICamA4: return "FK GenICam A4";
    case FkBoardTypeGenICamB1: return "FK GenICam B1";
    case FkBoardTypeGenICamB2: return "FK GenICam B2";
    case FkBoardTypeGenICamC4: return "FK GenICam C4";
    case FkBoardTypeParallel: return "FK Parallel";
    default: return nullptr;
    }
}

} // namespace fk5
