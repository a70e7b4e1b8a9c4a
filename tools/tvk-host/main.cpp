// tvk-host: a host of the acquisition adapter on the command line. It loads the adapter by path
// and uses only its exports and the function table of the channel records, as a host does.

#include "CommandLine.h"
#include "Commands.h"
#include "HostAdapter.h"
#include "LineEndTracker.h"

#include <exception>
#include <iostream>

namespace {

int run(HostAdapter& adapter, const Invocation& invocation)
{
    switch (invocation.command) {
    case Command::Channels:
        return listChannels(adapter);
    case Command::Features:
        return listFeatures(adapter, invocation.channel);
    case Command::Get:
        return getFeature(adapter, invocation.channel, invocation.feature);
    case Command::Set:
        return setFeature(adapter, invocation.channel, invocation.feature, invocation.value);
    case Command::Exec:
        return executeFeature(adapter, invocation.channel, invocation.feature);
    case Command::Grab:
        return grabImages(adapter, invocation.channel, invocation.grab);
    case Command::Camera:
        return showCamera(adapter, invocation.channel, invocation.camera);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::variant<Invocation, int> parsed = parseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Invocation& invocation = std::get<Invocation>(parsed);
    LineEndTracker output(std::cout);
    try {
        HostAdapter adapter(invocation.adapterPath.empty() ? defaultAdapterPath() : invocation.adapterPath);
        const int status = run(adapter, invocation);
        adapter.releaseChannels();
        return status;
    } catch (const std::exception& failure) {
        // The failure on a line of its own, also where it cut a line of the output short.
        output.endOpenLine();
        std::cerr << "tvk-host: " << failure.what() << '\n';
        return 1;
    }
}
