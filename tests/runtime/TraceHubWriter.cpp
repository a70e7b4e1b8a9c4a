// One of several processes that log into one trace-hub file at once: binds trace-hub, says
// "ready" on its standard output, waits until the file named as the gate exists, so that all
// processes write at the same time, then writes its lines and unbinds.
//   trace_hub_writer <logger name> <lines> <gate file>
#include "trace-hub/trace_hub.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string name = argv[1];
    const int lines = std::atoi(argv[2]);
    TraceHubRegisterFunction registerLogger = nullptr;
    TraceHubLogFunction log = nullptr;
    static int client = 0;
    if (trace_hub_descriptor.init(&client, [] { return 0; }, [](uint64_t, uint32_t) {}, &registerLogger, &log) != 0)
        return 3;
    uint64_t id = 0;
    uint32_t threshold = 0;
    registerLogger(name.c_str(), &id, &threshold);

    std::puts("ready");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(argv[3])) {
        if (std::chrono::steady_clock::now() > deadline)
            return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Long lines, so that a line written in more than one step meets another process's.
    const std::string padding(160, 'x'); // as the test expects
    for (int line = 0; line < lines; ++line)
        log(id, 5, ("line " + std::to_string(line) + " of " + name + " " + padding).c_str(), 0, 0);
    trace_hub_descriptor.deinit(&client);
    return 0;
}
