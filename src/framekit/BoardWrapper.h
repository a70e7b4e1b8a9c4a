#pragma once

#include <cstdint>
#include <memory>
#include <string>

class AppletWrapper;

/// The board type code that framekit5 reports for `boardIndex`, negative ones included;
/// std::runtime_error "Cannot detect board type" when it reports -1.
std::int32_t getBoardTypeByIndex(std::int32_t boardIndex);

/// One frame-grabber board: its index and, once loaded, the applet that it was opened with.
/// Owns the applet; the board container owns the board. Not thread-safe: host threads use it
/// one at a time (the board set-up, then the channels' calls).
class BoardWrapper {
public:
    static std::shared_ptr<BoardWrapper> create(std::int32_t boardIndex);
    virtual ~BoardWrapper() = default;
    /// Called by the board set-up right after the applet is stored; does nothing.
    virtual void appletLoaded() { }

    std::int32_t getBoardIndex() const { return boardIndex_; }
    void setBoardIndex(std::int32_t boardIndex) { boardIndex_ = boardIndex; }
    /// Asked of framekit5 on every call (getBoardTypeByIndex).
    std::int32_t getBoardType() const;
    /// framekit5's name of the board's type; empty when it has none.
    std::string getBoardName() const;
    /// framekit5's descriptive text of the board; empty when it has none.
    std::string getSystemInformationText() const;

    void setApplet(std::shared_ptr<AppletWrapper> applet) { applet_ = std::move(applet); }
    std::weak_ptr<AppletWrapper> getApplet() const { return applet_; }

    BoardWrapper(const BoardWrapper&) = delete;
    BoardWrapper& operator=(const BoardWrapper&) = delete;

protected:
    BoardWrapper() = default;

private:
    std::shared_ptr<AppletWrapper> applet_;
    std::int32_t boardIndex_ = -1;
};
