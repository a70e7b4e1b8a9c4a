/*
 * Reports a grab's progress on standard error, in a form chosen once at construction.
 */
#include "ProgressLine.h"

#include "Console.h"

#include <iostream>

namespace {

constexpr std::chrono::seconds kPlainLineInterval{1};

} // namespace

ProgressLine::ProgressLine(std::uint32_t total)
    : total_(total), terminal_(console::standardErrorIsTerminal()), lastPrinted_(Clock::now())
{
}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::show(std::uint32_t image, const std::filesystem::path& file)
{
    if (terminal_) {
        std::cerr << "\rimage " << image << '/' << total_ << ": " << file.string() << std::flush;
        lineBegun_ = true;
        return;
    }
    const Clock::time_point now = Clock::now();
    // At ten images a second about every tenth gets a line, counted from construction; the last
    // image skips the wait.
    if (image != total_ && now - lastPrinted_ < kPlainLineInterval)
        return;
    std::cerr << "image " << image << '/' << total_ << ": " << file.string() << std::endl;
    lastPrinted_ = now;
}

void ProgressLine::finish()
{
    if (lineBegun_)
        std::cerr << '\n';
    // Cleared so that the destructor adds no second line end after an explicit finish().
    lineBegun_ = false;
}
