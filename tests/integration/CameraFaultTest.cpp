// Every netcamkit and quor_genicam call that a camera connector makes, failing once, met by the
// host's use of the connector's features through the exports: the feature fails with its own
// text (or a sound one), and the connector works on afterwards.

#include "integration/HostGrab.h"
#include "runtime/CameraStandInControl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace integration_test {
namespace {

/// The host's steps through a camera connector, in order.
enum class CameraStep { Initialize, Detect, ReadName, WriteParameter, ReadParameter, StartCamera, StopCamera, Close };

constexpr std::array kCameraSteps{CameraStep::Initialize, CameraStep::Detect, CameraStep::ReadName,
    CameraStep::WriteParameter, CameraStep::ReadParameter, CameraStep::StartCamera, CameraStep::StopCamera,
    CameraStep::Close};

const char* stepName(CameraStep step)
{
    switch (step) {
    case CameraStep::Initialize:
        return "Initialize";
    case CameraStep::Detect:
        return "Detect";
    case CameraStep::ReadName:
        return "ReadName";
    case CameraStep::WriteParameter:
        return "WriteParameter";
    case CameraStep::ReadParameter:
        return "ReadParameter";
    case CameraStep::StartCamera:
        return "StartCamera";
    case CameraStep::StopCamera:
        return "StopCamera";
    case CameraStep::Close:
        return "Close";
    }
    return "?";
}

/// The export's result and, after a failure, its error text; a read of another value than the
/// camera's gives "read " and the value.
struct StepOutcome {
    std::int32_t result = 0;
    std::string text;
    bool operator==(const StepOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StepOutcome& outcome)
{
    return out << "result " << outcome.result << ", \"" << outcome.text << '"';
}

const StepOutcome kStepDone{};

/// The first camera of port 0 of a board, reached through the features of one of its channels.
struct CameraUnderTest {
    std::uint32_t position; // of a channel of the board
    const char* name;
    const char* userId; // the value of its "DeviceUserID"
};

class CameraSession {
public:
    CameraSession(Adapter& adapter, std::uint64_t handle, const CameraUnderTest& camera)
        : adapter_(adapter), handle_(handle), camera_(camera)
    {
    }

    StepOutcome run(CameraStep step)
    {
        switch (step) {
        case CameraStep::Initialize:
            return execute("InitializeCameraConnector");
        case CameraStep::Detect:
            return execute("Detect");
        case CameraStep::ReadName:
            return read("CameraName", camera_.name);
        case CameraStep::WriteParameter:
            if (const StepOutcome keyed = write("CameraFeatureKey", "DeviceUserID"); keyed != kStepDone)
                return keyed;
            return write("CameraStringValue", camera_.userId);
        case CameraStep::ReadParameter:
            return read("CameraStringValue", camera_.userId);
        case CameraStep::StartCamera:
            return execute("StartAcquisition");
        case CameraStep::StopCamera:
            return execute("StopAcquisition");
        case CameraStep::Close:
            return execute("CloseCameraConnector");
        }
        return {-1, "no such step"};
    }

    void runSucceedingBefore(CameraStep step)
    {
        for (const CameraStep earlier : kCameraSteps) {
            if (earlier < step) {
                ASSERT_EQ(run(earlier), kStepDone) << stepName(earlier);
            }
        }
    }

    void runSucceedingAfter(std::optional<CameraStep> last)
    {
        for (const CameraStep step : kCameraSteps) {
            if (!last || step > *last) {
                ASSERT_EQ(run(step), kStepDone) << stepName(step);
            }
        }
    }

private:
    StepOutcome failureOf(std::int32_t result) const { return {result, result != 0 ? error_.str() : ""}; }
    StepOutcome execute(const char* name) { return failureOf(adapter_.ExecuteCommand(error_.get(), handle_, name)); }
    StepOutcome write(const char* name, const char* value)
    {
        return failureOf(adapter_.WriteValue(error_.get(), handle_, name, value));
    }
    StepOutcome read(const char* name, const std::string& expected)
    {
        char value[256] = "";
        if (adapter_.ReadValue(error_.get(), handle_, name, value) != 0)
            return failureOf(1);
        return value == expected ? kStepDone : StepOutcome{0, std::string("read ") + value};
    }

    Adapter& adapter_;
    std::uint64_t handle_;
    CameraUnderTest camera_;
    ErrorText error_;
};

struct CameraFaultRow {
    const char* function;
    std::int32_t code;
    CameraStep step;
    StepOutcome expected;
};

std::ostream& operator<<(std::ostream& out, const CameraFaultRow& row)
{
    return out << row.function << " in " << stepName(row.step);
}

std::string rowName(const ::testing::TestParamInfo<CameraFaultRow>& info)
{
    return std::string(info.param.function) + "_" + stepName(info.param.step);
}

/// Both boards with the rig's applet, so that board 1 (GenICam) has channels too: positions 0
/// and 1 are board 0's, 2 and 3 board 1's.
class CameraFault : public ::testing::Test {
protected:
    /// A camera library's controls: its fault, and its journal.
    struct Library {
        std::function<std::int32_t(const char* function, std::int32_t code, std::int32_t count)> failNextCalls;
        std::function<std::string()> journal;
        std::function<void()> clearJournal;
    };

    void check(const CameraFaultRow& row, const CameraUnderTest& camera, const Library& library)
    {
        const std::uint64_t handle = openChannel(adapter_, camera.position);
        CameraSession session(adapter_, handle, camera);
        session.runSucceedingBefore(row.step);
        ASSERT_FALSE(HasFatalFailure());
        library.clearJournal();
        ASSERT_EQ(library.failNextCalls(row.function, row.code, 1), 0);
        const StepOutcome outcome = session.run(row.step);
        EXPECT_EQ(outcome, row.expected);
        ASSERT_EQ(library.failNextCalls(row.function, 0, 0), 0);
        EXPECT_TRUE(failedInJournal(library.journal(), row)) << "the step made no failing call:\n" << library.journal();
        // The same step succeeds once the failure is spent (a detection is made again: one that
        // succeeded may have left a camera out), the rest of the walk too, and a whole walk
        // after it.
        if (outcome != kStepDone || row.step == CameraStep::Detect) {
            ASSERT_EQ(session.run(row.step), kStepDone) << "again";
        }
        session.runSucceedingAfter(row.step);
        ASSERT_FALSE(HasFatalFailure());
        session.runSucceedingAfter(std::nullopt);
    }

    /// A journal line of the row's function that ends in its code (or in null, for a function
    /// that answers with a pointer).
    static bool failedInJournal(const std::string& journal, const CameraFaultRow& row)
    {
        std::istringstream lines(journal);
        const std::string code = " = " + std::to_string(row.code);
        for (std::string line; std::getline(lines, line);) {
            const bool failed = line.ends_with(code) || line.ends_with(" = null");
            if (line.starts_with(std::string(row.function) + " ") && failed)
                return true;
        }
        return false;
    }

    Rig rig_;
    test_support::ScopedEnvironment applet1_{"QUOR_TALVEK_APPLET_1", std::getenv("QUOR_TALVEK_APPLET_0")};
    Adapter adapter_;
};

constexpr CameraUnderTest kGigECamera{0, "Simulated GigE camera A", "left"};
constexpr CameraUnderTest kGenicamCamera{2, "Simulated GenICam camera A", "top"};

class NetcamkitFault : public CameraFault, public ::testing::WithParamInterface<CameraFaultRow> { };

TEST_P(NetcamkitFault, EndsItsStepSoundlyAndTheConnectorWorksOn)
{
    const camera_standin_test::NetcamkitControl netcamkit;
    check(GetParam(), kGigECamera,
        {[&](const char* function, std::int32_t code, std::int32_t count) {
             return netcamkit.failNextCalls(function, code, count);
         },
            [&] { return netcamkit.journal(); }, [&] { netcamkit.clearJournal(); }});
}

const CameraFaultRow kNetcamkitRows[] = {
    {"Eth_initBoard", EthErrorBoardNotAvailable, CameraStep::Initialize,
        {1, "Command could not be executed. (eth error code: -3030)"}},
    {"Eth_discoverCameras", EthErrorInventory, CameraStep::Detect,
        {1, "Command could not be executed. (eth error code: -3160)"}},
    {"Eth_getCameraCount", EthErrorNotDiscovered, CameraStep::Detect,
        {1, "Eth_getCameraCount failed: no camera discovery has run on the board"}},
    // A camera that cannot be reached is left out of the detection.
    {"Eth_getCameraByIndex", EthErrorNoCamera, CameraStep::Detect, kStepDone},
    {"Eth_connectCamera", EthErrorConnectionRefused, CameraStep::Detect, kStepDone},
    {"Eth_setStringValue", EthErrorAccessDenied, CameraStep::WriteParameter,
        {1, "Feature could not be written. (eth error code: -3130)"}},
    {"Eth_getStringValue", EthErrorAccessDenied, CameraStep::ReadParameter,
        {1, "Feature could not be read. (eth error code: -3130)"}},
    {"Eth_startAcquisition", EthErrorAcquisitionRunning, CameraStep::StartCamera,
        {1, "Eth_startAcquisition failed: acquisition is running"}},
    {"Eth_stopAcquisition", EthErrorAcquisitionNotRunning, CameraStep::StopCamera,
        {1, "Eth_stopAcquisition failed: acquisition is not running"}},
    {"Eth_disconnectCamera", EthErrorNotConnected, CameraStep::Close, kStepDone},
};

INSTANTIATE_TEST_SUITE_P(EveryCall, NetcamkitFault, ::testing::ValuesIn(kNetcamkitRows), rowName);

class QuorGenicamFault : public CameraFault, public ::testing::WithParamInterface<CameraFaultRow> { };

TEST_P(QuorGenicamFault, EndsItsStepSoundlyAndTheConnectorWorksOn)
{
    const camera_standin_test::QuorGenicamControl genicam;
    check(GetParam(), kGenicamCamera,
        {[&](const char* function, std::int32_t code, std::int32_t count) {
             return genicam.failNextCalls(function, code, count);
         },
            [&] { return genicam.journal(); }, [&] { genicam.clearJournal(); }});
}

const CameraFaultRow kQuorGenicamRows[] = {
    {"Qgc_initLibrary", QgcErrorLibraryOpen, CameraStep::Initialize,
        {1, "Command could not be executed. (qgc error code: -4040)"}},
    // A detection whose discovery or port count fails logs it and finds no ports.
    {"Qgc_discoverCameras", QgcErrorInventory, CameraStep::Detect, kStepDone},
    {"Qgc_getPortCount", QgcErrorInvalidHandle, CameraStep::Detect, kStepDone},
    // A port whose camera cannot be reached is logged and left out.
    {"Qgc_getCameraByPort", QgcErrorNoCamera, CameraStep::Detect, kStepDone},
    {"Qgc_getCameraInfo", QgcErrorInvalidHandle, CameraStep::Detect, kStepDone},
    {"Qgc_connectCamera", QgcErrorConnectionRefused, CameraStep::Detect, kStepDone},
    {"Qgc_setStringValue", QgcErrorAccessDenied, CameraStep::WriteParameter,
        {1, "Feature could not be written. (qgc error code: -4130)"}},
    {"Qgc_getStringValue", QgcErrorAccessDenied, CameraStep::ReadParameter,
        {1, "Feature could not be read. (qgc error code: -4130)"}},
};

INSTANTIATE_TEST_SUITE_P(EveryCall, QuorGenicamFault, ::testing::ValuesIn(kQuorGenicamRows), rowName);

} // namespace
} // namespace integration_test
