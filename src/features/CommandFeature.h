#pragma once

#include "features/AdapterFeature.h"

#include <functional>
#include <utility>

/// An action the host executes (type Command); it has no value to read or write. Not
/// thread-safe beyond AdapterFeature's rules: the command is set while the owner configures it.
class CommandFeature : public AdapterFeature {
public:
    using Command = std::function<void()>;

    /// Starts with a command that raises std::runtime_error until setCommand replaces it.
    CommandFeature();

    /// Replaces the command, which runs on the thread of the host's execute. An empty function
    /// raises std::bad_function_call when executed.
    void setCommand(Command command) { command_ = std::move(command); }

private:
    /// Both raise std::runtime_error.
    void doRead(char* value) override;
    void doWrite(const char* value) override;
    void doExecute() override { command_(); }

    Command command_;
};
