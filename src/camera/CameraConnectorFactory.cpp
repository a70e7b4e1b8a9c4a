/*
 * Sorts board types into those served by EthCameraConnector and those served by
 * QgcCameraConnector, and builds the matching connector. The predicates are plain comparisons with
 * framekit5's codes; create asks the GigE one first and treats a type that none of them accepts as
 * an error.
 */
#include "camera/CameraConnectorFactory.h"

#include "camera/CameraConnector.h"
#include "camera/EthCameraConnector.h"
#include "camera/QgcCameraConnector.h"
#include "features/XAVException.h"
#include "framekit/BoardWrapper.h"
#include "framekit5/framekit5.h"

#include <utility>

bool isGigEBoardType(std::int32_t boardType)
{
    return boardType == FkBoardTypeGigEDual || boardType == FkBoardTypeGigEQuad;
}

bool isCameraBoardTypeA(std::int32_t boardType)
{
    return boardType == FkBoardTypeGenICamA2 || boardType == FkBoardTypeGenICamA4;
}

bool isCameraBoardTypeB(std::int32_t boardType)
{
    return boardType == FkBoardTypeGenICamB1 || boardType == FkBoardTypeGenICamB2;
}

bool isCameraBoardTypeC(std::int32_t boardType) { return boardType == FkBoardTypeGenICamC4; }

std::unique_ptr<CameraConnector> CameraConnector::create(
    std::weak_ptr<BoardWrapper> board, std::weak_ptr<AppletWrapper> applet)
{
    // Throws std::bad_weak_ptr if the board is already gone. `board` is copied here because it is
    // still needed below.
    const std::int32_t boardType = std::shared_ptr<BoardWrapper>(board)->getBoardType();
    std::unique_ptr<CameraConnector> connector;
    if (isGigEBoardType(boardType))
        connector = std::make_unique<EthCameraConnector>();
    else if (isCameraBoardTypeA(boardType) || isCameraBoardTypeB(boardType) || isCameraBoardTypeC(boardType))
        connector = std::make_unique<QgcCameraConnector>();
    else
        throw XAVException("Cam port type is not connectable.");
    // The back-end's constructor has finished by now, so it cannot rely on applet() or board().
    connector->setApplet(std::move(applet));
    connector->setBoard(std::move(board));
    return connector;
}
