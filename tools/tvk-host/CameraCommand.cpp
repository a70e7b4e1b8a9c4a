#include "AdapterError.h"
#include "Commands.h"
#include "HostAdapter.h"

#include <iostream>

namespace {

struct CameraParameter {
    const char* name;
    const char* valueFeature; // the configurator's value feature of the parameter's kind
};

// Parameters that every camera of the standard feature naming has.
constexpr CameraParameter kShownParameters[] = {
    {"DeviceUserID", "CameraStringValue"},
    {"Width", "CameraIntValue"},
    {"Height", "CameraIntValue"},
    {"PixelFormat", "CameraEnumerationValue"},
    {"ExposureTime", "CameraFloatValue"},
};

} // namespace

int showCamera(HostAdapter& adapter, std::uint32_t channelIndex, const CameraOptions& options)
{
    const HostChannel channel = adapter.open(channelIndex);
    // The connector's state machine: the library first, then the ports, then a port's cameras;
    // the configurator's features appear once a connected camera is selected.
    channel.execute("InitializeCameraConnector");
    channel.execute("Detect");
    channel.writeValue("PortIndex", std::to_string(options.port));
    std::cout << "ports: " << channel.readValue("PortCount") << ", port " << options.port
              << " cameras: " << channel.readValue("CameraCount") << '\n';
    channel.writeValue("CameraIndex", std::to_string(options.camera));
    std::cout << "camera " << options.camera << ": " << channel.readValue("CameraName") << '\n';

    int status = 0;
    for (const CameraParameter& parameter : kShownParameters) {
        // A camera may lack one of them: its failure is shown, and the others still are.
        try {
            channel.writeValue("CameraFeatureKey", parameter.name);
            std::cout << "   " << parameter.name << " = " << channel.readValue(parameter.valueFeature) << '\n';
        } catch (const AdapterError& failure) {
            std::cout << "   " << parameter.name << ": " << failure.what() << '\n';
            status = 1;
        }
    }
    channel.execute("CloseCameraConnector");
    return status;
}
