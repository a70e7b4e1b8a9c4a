#pragma once
// What an applet file describes: the text form of dsg and kcf files and of a DLL applet's
// description. The format is documented in the README ("The framekit5 stand-in").

#include "ParameterValue.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fk5 {

/// The first line of the text: which entry point opens it.
enum class AppletKind {
    Applet,        // "framekit5 applet 1": Fk_InitEx
    Configuration, // "framekit5 configuration 1": Fk_InitConfigEx
};

struct DmaChannelSetup {
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::uint32_t xOffset = 0;
    std::uint32_t yOffset = 0;
    std::uint32_t maxWidth = 4096;
    std::uint32_t maxHeight = 4096;
    std::int32_t format = 3; // FkFormatGray8
    double frameRate = 0;    // pictures per second in free-run; 0: only on request
};

struct ProcessSetup {
    std::vector<std::uint32_t> dmaIds;       // in DMA position order
    std::vector<std::int32_t> cameraIndices; // one per camera port, in position order
};

struct EnumEntry {
    std::string name;
    std::int32_t value;
};

/// A parameter of the applet beyond the built-in ones; every DMA channel has its own value.
struct ExtraParameter {
    std::string name;
    std::int32_t id;
    ParameterValue initial;
    std::vector<EnumEntry> entries; // integer parameters only; may be empty
};

struct AppletDescription {
    AppletKind kind = AppletKind::Applet;
    std::string name;
    std::set<std::int32_t> unavailable;               // process parameters answered with -2070
    std::vector<ProcessSetup> processes;              // at least one
    std::map<std::uint32_t, DmaChannelSetup> dmaChannels; // every DMA id of every process
    std::vector<ExtraParameter> parameters;
};

/// Parses and checks a description; throws a Failure (FkErrorAppletFile) that names the line.
AppletDescription parseAppletDescription(std::string_view text);

} // namespace fk5
