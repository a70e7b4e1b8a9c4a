// The camera connector of one applet driven through the exports from two channels at once. The
// channels belong to the applet's two processes, so that no applet-process lock keeps them
// apart: only the connector's own lock does.

#include "integration/StressRig.h"
#include "runtime/CameraStandInControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace integration_test {
namespace {

/// Two processes with one gray DMA channel and one camera port each.
constexpr const char* kAppletOfTwoProcesses = "framekit5 applet 1\nname = TwoProcesses\n\n"
                                              "[process 0]\ndma = 0\ncamera-ports = 0\n\n"
                                              "[process 1]\ndma = 1\ncamera-ports = 1\n\n"
                                              "[dma 0]\nwidth = 64\nheight = 48\nformat = 3\nframe-rate = 0\n\n"
                                              "[dma 1]\nwidth = 64\nheight = 48\nformat = 3\nframe-rate = 0\n";

constexpr int kSteps = 400;

/// A host call on a connector feature and the values a successful read may give.
struct ConnectorCall {
    enum Kind { Execute, Read, Write } kind;
    const char* feature;
    const char* value; // written, or null
    std::vector<std::string> readable;
};

const std::vector<ConnectorCall>& connectorCalls()
{
    static const std::vector<ConnectorCall> calls = {
        {ConnectorCall::Execute, "InitializeCameraConnector", nullptr, {}},
        {ConnectorCall::Execute, "Detect", nullptr, {}},
        {ConnectorCall::Read, "CameraName", nullptr, {"Simulated GigE camera A", "Simulated GigE camera B"}},
        {ConnectorCall::Write, "CameraFeatureKey", "DeviceUserID", {}},
        {ConnectorCall::Read, "CameraStringValue", nullptr, {"left", "right"}},
        {ConnectorCall::Write, "PortIndex", "0", {}},
        {ConnectorCall::Write, "PortIndex", "1", {}},
        {ConnectorCall::Read, "CameraCount", nullptr, {"0", "1"}},
        {ConnectorCall::Write, "EthActionCommand_DeviceKeyRemote", "5", {}},
        {ConnectorCall::Execute, "EthActionCommand_Send", nullptr, {}},
        {ConnectorCall::Execute, "CloseCameraConnector", nullptr, {}},
    };
    return calls;
}

/// Every failure a connector call may meet when another channel changes the connector's state
/// meanwhile, and a camera value read before the key was written since the camera connected.
const std::vector<std::string> kStateFailures = {
    "Command could not be executed. (Feature is not available.)",
    "Feature could not be read. (Feature is not available.)",
    "Feature could not be written. (Feature is not available.)",
    "Feature could not be read. (eth error code: -3100)",
};

void call(Adapter& adapter, std::uint64_t handle, const ConnectorCall& connectorCall, Findings& findings)
{
    ErrorText error;
    const std::string label = std::string(connectorCall.feature) + (connectorCall.value ? " = " : "")
        + (connectorCall.value ? connectorCall.value : "");
    switch (connectorCall.kind) {
    case ConnectorCall::Execute:
        findings.check(
            label, adapter.ExecuteCommand(error.get(), handle, connectorCall.feature), error, kStateFailures);
        break;
    case ConnectorCall::Write:
        findings.check(label, adapter.WriteValue(error.get(), handle, connectorCall.feature, connectorCall.value),
            error, kStateFailures);
        break;
    case ConnectorCall::Read: {
        char value[256] = "";
        const std::int32_t result = adapter.ReadValue(error.get(), handle, connectorCall.feature, value);
        findings.check(label, result, error, kStateFailures);
        const std::vector<std::string>& readable = connectorCall.readable;
        if (result == 0 && std::find(readable.begin(), readable.end(), value) == readable.end())
            findings.note(label + " read \"" + value + "\"");
        break;
    }
    }
}

// Two threads, one on each process's channel, make the same fixed pseudo-random sequence of
// connector calls: each answers 0 or fails only as a feature that the other thread's call hid,
// every read gives a value of the inventory, and once the connector is closed and the library
// torn down, no camera handle and no board of netcamkit stays open, and none went out of order.
TEST(ConnectorStress, FeaturesFromTwoChannelsOfOneApplet)
{
    const test_support::ScopedEnvironment applet0(
        "QUOR_TALVEK_APPLET_0", writeTestApplet("applet", kAppletOfTwoProcesses));
    const test_support::ScopedEnvironment applet1("QUOR_TALVEK_APPLET_1", std::nullopt);
    const camera_standin_test::NetcamkitControl netcamkit;
    Adapter adapter;
    ErrorText error;
    std::uint64_t handles[2] = {};
    for (std::uint32_t position = 0; position < 2; ++position) {
        VideoChannelRecord record = hostRecord();
        ASSERT_EQ(adapter.GetVideoChannel(error.get(), position, &record), 0) << error.str();
        handles[position] = record.handle;
    }

    std::vector<Findings> findings(2);
    std::vector<std::thread> hosts;
    for (std::uint32_t host = 0; host < 2; ++host)
        hosts.emplace_back([&, host] {
            std::minstd_rand choices(host + 1);
            for (int step = 0; step < kSteps; ++step)
                call(adapter, handles[host], connectorCalls()[choices() % connectorCalls().size()], findings[host]);
        });
    joinAndExpectNoFindings(hosts, findings);

    // Closed, or never initialised since the last close.
    const std::int32_t closed = adapter.ExecuteCommand(error.get(), handles[0], "CloseCameraConnector");
    EXPECT_TRUE(closed == 0 || error.str() == kStateFailures[0]) << error.str();
    EXPECT_EQ(netcamkit.counter(NcksimCounterOpenCameraHandles), 0);
    for (const std::uint64_t handle : handles)
        EXPECT_EQ(adapter.ReleaseVideoChannel(error.get(), handle), 0) << error.str();
    EXPECT_EQ(netcamkit.counter(NcksimCounterOpenBoards), 0);
    // Torn down in order: no camera left connected for its board to disconnect, no handle
    // released twice.
    EXPECT_EQ(netcamkit.counter(NcksimCounterCamerasConnectedAtFree), 0);
    EXPECT_EQ(netcamkit.counter(NcksimCounterStrayReleases), 0);
}

} // namespace
} // namespace integration_test
