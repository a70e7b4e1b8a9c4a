#include "CallGate.h"

#include <algorithm>
#include <cstring>

namespace camsim {

namespace {

// The journal keeps the latest calls, so that a long run cannot grow it without end.
constexpr std::size_t kJournalLines = 10000;

} // namespace

CallGate::CallGate(std::span<const std::string_view> functions, std::int32_t internalFailure)
    : functions_(functions), internalFailure_(internalFailure)
{
}

std::optional<std::size_t> CallGate::find(std::string_view name) const
{
    const auto found = std::find(functions_.begin(), functions_.end(), name);
    if (found == functions_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - functions_.begin());
}

void CallGate::record(
    std::size_t function, const std::string& subject, const char* parameter, const std::string& result)
{
    std::string line(functions_[function]);
    line += ' ';
    line += subject;
    if (parameter != nullptr) {
        line += ' ';
        line += parameter;
    }
    line += " = " + result + "\n";
    std::lock_guard lock(mutex_);
    // Kept equal to the total size of the lines in the journal, so each push and each removal must
    // adjust it.
    journalLength_ += line.size();
    journal_.push_back(std::move(line));
    if (journal_.size() > kJournalLines) {
        journalLength_ -= journal_.front().size();
        journal_.pop_front();
    }
}

void CallGate::armFault(std::size_t function, std::int32_t code, std::int32_t count)
{
    std::lock_guard lock(mutex_);
    if (count == 0)
        faults_.erase(function);
    else
        faults_[function] = Fault{code, count};
}

std::optional<std::int32_t> CallGate::takeFault(std::size_t function)
{
    std::lock_guard lock(mutex_);
    const auto found = faults_.find(function);
    if (found == faults_.end())
        return std::nullopt;
    const std::int32_t code = found->second.code;
    // With a count of 2, the first call leaves 1 and the second reaches 0 and removes the fault. A
    // negative count skips the countdown. The code is copied beforehand because erasing
    // invalidates `found`.
    if (found->second.remaining > 0 && --found->second.remaining == 0)
        faults_.erase(found);
    return code;
}

std::size_t CallGate::copyJournal(char* buffer, std::size_t size) const
{
    std::lock_guard lock(mutex_);
    if (buffer != nullptr && size > 0) {
        std::size_t written = 0;
        for (const std::string& line : journal_) {
            // One byte is kept for the zero: a size of 8 takes at most 7 bytes of text.
            const std::size_t part = std::min(line.size(), size - 1 - written);
            std::memcpy(buffer + written, line.data(), part);
            written += part;
            if (written == size - 1)
                break;
        }
        buffer[written] = '\0';
    }
    return journalLength_;
}

void CallGate::clearJournal()
{
    std::lock_guard lock(mutex_);
    journal_.clear();
    journalLength_ = 0;
}

} // namespace camsim
