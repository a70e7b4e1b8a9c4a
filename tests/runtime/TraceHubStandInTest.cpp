// The trace-hub stand-in's log file, written by several processes at once.
#include "support/Environment.h"
#include "support/RuntimeLibrary.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string inQuotes(const std::string& text) { return '"' + text + '"'; }

std::string writerPath()
{
#if defined(_WIN32)
    return test_support::runtimePath("bin/tests/trace_hub_writer.exe");
#else
    return test_support::runtimePath("bin/tests/trace_hub_writer");
#endif
}

FILE* startProcess(std::string command)
{
#if defined(_WIN32)
    // cmd.exe drops the first and the last quote of a command line that holds more than two.
    return _popen(inQuotes(command).c_str(), "r");
#else
    return popen(command.c_str(), "r");
#endif
}

int endProcess(FILE* pipe)
{
#if defined(_WIN32)
    return _pclose(pipe);
#else
    const int wait = pclose(pipe);
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
#endif
}

constexpr std::size_t kPadding = 160;

// The writer and the number of a whole line, "<time stamp> [5] <writer>: line <number> of
// <writer> " and the padding; nothing for any other line.
std::optional<std::pair<std::string, int>> wholeLine(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const std::size_t level = line.find(" [5] ");
    const std::size_t text = line.find(": line ", level);
    if (level != std::string("2027-01-01T04:10:16.235Z").size() || text == std::string::npos)
        return std::nullopt;
    const std::string writer = line.substr(level + 5, text - level - 5);
    std::istringstream rest(line.substr(text + 7));
    int number = 0;
    std::string of, again, padding, more;
    if (!(rest >> number >> of >> again >> padding) || (rest >> more) || of != "of" || again != writer
        || padding != std::string(kPadding, 'x'))
        return std::nullopt;
    return std::pair{writer, number};
}

} // namespace

// Every line of every process lands whole, none lost, in the order its process wrote them,
// however the processes' writes meet.
TEST(TraceHubFile, LinesOfSeveralProcessesAtOnceLandWholeInOneFile)
{
    constexpr int kProcesses = 6;
    constexpr int kLines = 500;
    const fs::path log = test_support::testFilePath("trace", ".log");
    const fs::path gate = test_support::testFilePath("gate", "");
    fs::remove(log);
    fs::remove(gate);
    const test_support::ScopedEnvironment file("TRACE_HUB_FILE", log.string());

    std::vector<FILE*> writers;
    for (int process = 0; process < kProcesses; ++process) {
        const std::string command = inQuotes(writerPath()) + " writer-" + std::to_string(process) + ' '
            + std::to_string(kLines) + ' ' + inQuotes(gate.string());
        FILE* writer = startProcess(command);
        ASSERT_NE(writer, nullptr) << command;
        writers.push_back(writer);
    }
    // Each says ready once it is bound; at the end of its output (it failed) it says nothing.
    for (FILE* writer : writers) {
        char line[16] = "";
        EXPECT_NE(std::fgets(line, sizeof line, writer), nullptr);
    }
    std::ofstream(gate).close();
    for (FILE* writer : writers)
        EXPECT_EQ(endProcess(writer), 0);

    // Each process's line numbers in the order the file holds them, and the lines of no form.
    std::ifstream text(log);
    std::map<std::string, std::vector<int>> numbers;
    std::vector<std::string> broken;
    for (std::string line; std::getline(text, line);) {
        if (const auto whole = wholeLine(line))
            numbers[whole->first].push_back(whole->second);
        else
            broken.push_back(line);
    }
    EXPECT_EQ(broken.size(), 0u) << "the first: \"" << (broken.empty() ? "" : broken.front()) << '"';
    std::vector<int> all(kLines);
    std::iota(all.begin(), all.end(), 0);
    for (int process = 0; process < kProcesses; ++process) {
        const std::vector<int>& written = numbers["writer-" + std::to_string(process)];
        EXPECT_TRUE(written == all) << "writer-" << process << ": " << written.size() << " whole lines of " << kLines;
    }
}
