/*
 * Answers questions about one frame-grabber board by asking framekit5 anew on each call, keyed by
 * the board index that create stores; an unknown type raises an error, also out of getBoardName,
 * while a missing name or text becomes an empty string.
 */
#include "framekit/BoardWrapper.h"

#include "framekit/AppletWrapper.h"
#include "framekit/FramekitBinding.h"

#include <stdexcept>

namespace {
constexpr std::int32_t kBoardTypeUnknown = -1;
constexpr std::uint32_t kBoardNameForm = 1;
} // namespace

std::int32_t getBoardTypeByIndex(std::int32_t boardIndex)
{
    const std::int32_t type = fk::Fk_getBoardType(boardIndex);
    if (type == kBoardTypeUnknown)
        throw std::runtime_error("Cannot detect board type");
    return type;
}

std::shared_ptr<BoardWrapper> BoardWrapper::create(std::int32_t boardIndex)
{
    std::shared_ptr<BoardWrapper> board(new BoardWrapper);
    board->setBoardIndex(boardIndex);
    return board;
}

std::int32_t BoardWrapper::getBoardType() const { return getBoardTypeByIndex(boardIndex_); }

std::string BoardWrapper::getBoardName() const
{
    const char* name = fk::Fk_getBoardNameByType(getBoardType(), kBoardNameForm);
    return name != nullptr ? name : "";
}

std::string BoardWrapper::getSystemInformationText() const
{
    char text[256] = {};
    // One byte less than the zeroed array is offered, so 255 characters still leave a terminator
    // for the conversion to std::string.
    std::uint32_t length = sizeof text - 1;
    // A failed query leaves no text worth showing.
    if (fk::Fk_getSystemInformation(nullptr, FkInfoBoardText, 0, boardIndex_, text, &length) != 0)
        return "";
    return text;
}
