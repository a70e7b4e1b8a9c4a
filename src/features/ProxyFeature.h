#pragma once

#include "features/AdapterFeature.h"

#include <functional>
#include <utility>

/// Hands reads, writes and executes to stored functions of the object that holds the value.
/// Its type stays NotSet until the creator sets one. Each function starts as one that raises
/// XAVException; a function replaced by an empty one raises std::bad_function_call. Not
/// thread-safe beyond AdapterFeature's rules: the functions are set during configuration.
class ProxyFeature : public AdapterFeature {
public:
    /// Receives the caller's 256-byte buffer itself and must write at most 255 characters and a
    /// zero into it.
    using ReadFunction = std::function<void(char*)>;
    /// Receives the host's zero-terminated text itself.
    using WriteFunction = std::function<void(const char*)>;
    using ExecuteFunction = std::function<void()>;

    ProxyFeature();

    void setReadFunction(ReadFunction function) { read_ = std::move(function); }
    void setWriteFunction(WriteFunction function) { write_ = std::move(function); }
    void setExecuteFunction(ExecuteFunction function) { execute_ = std::move(function); }

private:
    void doRead(char* value) override { read_(value); }
    void doWrite(const char* value) override { write_(value); }
    void doExecute() override { execute_(); }

    ReadFunction read_;
    WriteFunction write_;
    ExecuteFunction execute_;
};
