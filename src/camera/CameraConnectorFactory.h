#pragma once
// The board types that have a camera back-end, as framekit5 codes them (FkBoardType); the sets
// are disjoint. CameraConnector::create chooses the back-end with them.

#include <cstdint>

/// The GigE Vision frame grabbers: EthCameraConnector.
bool isGigEBoardType(std::int32_t boardType);
/// The three sets of GenICam frame grabbers: QgcCameraConnector.
bool isCameraBoardTypeA(std::int32_t boardType);
bool isCameraBoardTypeB(std::int32_t boardType);
bool isCameraBoardTypeC(std::int32_t boardType);
