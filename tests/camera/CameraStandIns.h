#pragma once
// Helpers for tests against the camera-library stand-ins: their journals as lines, and a board of
// each kind opened for the test. Inventories and control functions: runtime/CameraStandInControl.h.

#include "framekit/FramekitBinding.h"
#include "framekit/StandInSupport.h"
#include "runtime/CameraStandInControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace camera_test {

using camera_standin_test::NetcamkitControl;
using camera_standin_test::QuorGenicamControl;
using camera_standin_test::TestInventory;

/// The lines of a stand-in's journal, in call order.
inline std::vector<std::string> lines(const std::string& journal)
{
    std::vector<std::string> result;
    std::istringstream stream(journal);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

/// GigE Vision board `index` opened in netcamkit for the object's lifetime; the journal starts
/// after the opening.
class GigEBoard {
public:
    explicit GigEBoard(std::uint32_t index = 0)
    {
        EXPECT_EQ(Eth_initBoard(index, 0, &handle_), 0);
        control.clearJournal();
    }
    ~GigEBoard() { Eth_freeBoard(handle_); }
    GigEBoard(const GigEBoard&) = delete;
    GigEBoard& operator=(const GigEBoard&) = delete;

    std::uint64_t handle() const { return handle_; }
    std::vector<std::string> journal() const { return lines(control.journal()); }

    NetcamkitControl control;

private:
    std::uint64_t handle_ = 0;
};

/// GenICam board `index` opened in framekit5 with a sample applet, quor_genicam set up on it and
/// its ports discovered, for the object's lifetime; the journal starts after the discovery.
class GenICamBoard {
public:
    explicit GenICamBoard(std::uint32_t index = 0)
        : grabber_(fk::Fk_InitEx(framekit_test::runtimePath("applets/single-area-gray.dsg").c_str(), index, 0))
    {
        EXPECT_NE(grabber_, nullptr);
        EXPECT_EQ(Qgc_initLibrary(grabber_, 0, &handle_), 0);
        EXPECT_EQ(Qgc_discoverCameras(handle_, 255, 5000, 0), 0);
        control.clearJournal();
    }
    ~GenICamBoard()
    {
        Qgc_freeLibrary(handle_);
        fk::Fk_FreeGrabber(grabber_);
    }
    GenICamBoard(const GenICamBoard&) = delete;
    GenICamBoard& operator=(const GenICamBoard&) = delete;

    std::uint64_t handle() const { return handle_; }
    std::vector<std::string> journal() const { return lines(control.journal()); }

    QuorGenicamControl control;

private:
    FkGrabber* grabber_;
    std::uint64_t handle_ = 0;
};

} // namespace camera_test
