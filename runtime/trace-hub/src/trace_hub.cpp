// trace-hub stand-in: hands out logger ids per name, keeps thresholds from the environment and
// writes each text as one line with time, level and logger name.
#include "trace-hub/trace_hub.h"

#include "AppendFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kDefaultThreshold = 4;
// A log file holds the lines in the platform's text form, as a C stream in text mode writes them.
#if defined(_WIN32)
constexpr char kFileLineEnd[] = "\r\n";
#else
constexpr char kFileLineEnd[] = "\n";
#endif

// Levels from TRACE_HUB_LEVELS: "<default>[,<logger name>=<threshold>]...", e.g. "4,quor.Talvek.DmaPort=1".
struct LevelSettings {
    uint32_t defaultThreshold = kDefaultThreshold;
    std::map<std::string, uint32_t> perName;

    // Matches the whole name only: an entry for "quor.Talvek" does not reach
    // "quor.Talvek.DmaPort", which then gets the default.
    uint32_t thresholdOf(const std::string& name) const
    {
        const auto found = perName.find(name);
        return found != perName.end() ? found->second : defaultThreshold;
    }
};

// Leaves `threshold` untouched when it returns false, so a caller keeps the value it had.
bool parseThreshold(const std::string& text, uint32_t& threshold)
{
    // At most nine digits are taken: 999999999 still fits in 32 bits, so neither `stoul` can throw
    // nor the cast can cut the value.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    threshold = static_cast<uint32_t>(std::stoul(text));
    return true;
}

// Malformed items are skipped one by one and the rest still count; of two items for the same name
// the later wins. "4,quor.Talvek.DmaPort=1" is 23 characters long: the first item ends at 1 and
// sets the default to 4, the second runs from 2 to 23 and sets 1 for that name, then `begin`
// becomes 24 and the loop ends.
LevelSettings readLevelSettings()
{
    LevelSettings settings;
    const char* value = std::getenv("TRACE_HUB_LEVELS");
    if (value == nullptr)
        return settings;
    const std::string text(value);
    std::size_t begin = 0;
    while (begin <= text.size()) {
        // The last item has no comma behind it; `npos` is then cut down to the text's length.
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string item = text.substr(begin, end - begin);
        const std::size_t equals = item.find('=');
        uint32_t threshold = 0;
        if (equals == std::string::npos) {
            if (parseThreshold(item, threshold))
                settings.defaultThreshold = threshold;
        } else if (parseThreshold(item.substr(equals + 1), threshold)) {
            settings.perName[item.substr(0, equals)] = threshold;
        }
        begin = end + 1;
    }
    return settings;
}

// Gives UTC with the milliseconds padded to three digits: 1500 ms after the epoch becomes
// "1970-01-01T00:00:01.500Z". Call it with the hub's lock held, because `gmtime` hands out a
// shared result.
std::string timeStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::gmtime(&seconds));
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

class Hub {
public:
    int32_t bind(void* client, TraceHubDetachCallback detach, TraceHubSetLevelCallback setLevelCallback,
        TraceHubRegisterFunction* registerSlot, TraceHubLogFunction* logSlot);
    int32_t unbind(void* client);
    int32_t registerLogger(const char* name, uint64_t* id, uint32_t* threshold);
    int32_t write(uint64_t id, uint32_t level, const char* text);
    void setLevel(const char* name, uint32_t threshold);
    void detach();
    void callBackInDeinit(const char* name, uint32_t threshold);
    void failNextInit(int32_t code);

private:
    // Owns a copy of the name, because a change prepared for deinit outlives the call that brought
    // the caller's string.
    struct LevelChange {
        std::string name;
        uint32_t threshold;
    };

    void openOutput();
    void closeOutput();
    // Under the lock: records the threshold and gives the callback that must be told (null when
    // no client is bound or the name is unknown) with the logger's id.
    TraceHubSetLevelCallback changeLevel(const LevelChange& change, uint64_t& id);

    // Guards every member; never held while a client callback runs.
    std::mutex mutex_;
    LevelSettings levels_;
    std::map<std::string, uint64_t> idsByName_;
    std::vector<std::string> namesById_{""}; // ids start at 1
    void* client_ = nullptr;
    TraceHubDetachCallback detach_ = nullptr;
    TraceHubSetLevelCallback setLevel_ = nullptr;
    // Made from inside the client's next deinit, followed by its detach callback.
    std::optional<LevelChange> changeInDeinit_;
    // The result of the next init, which then binds nothing.
    std::optional<int32_t> initFailure_;
    // Null: lines go to standard error.
    std::unique_ptr<AppendFile> file_;
};

Hub& hub()
{
    // Built on first use. The exported functions carry no context pointer, so they all reach their
    // state through this one instance.
    static Hub instance;
    return instance;
}

void Hub::openOutput()
{
    const char* path = std::getenv("TRACE_HUB_FILE");
    file_ = (path != nullptr && *path != '\0') ? AppendFile::open(path) : nullptr;
}

void Hub::closeOutput() { file_.reset(); }

int32_t Hub::bind(void* client, TraceHubDetachCallback detach, TraceHubSetLevelCallback setLevelCallback,
    TraceHubRegisterFunction* registerSlot, TraceHubLogFunction* logSlot)
{
    {
        std::lock_guard lock(mutex_);
        // The exchange takes the prepared failure out, so it refuses a single init; it comes
        // before the slots are filled and before any member changes.
        if (const std::optional<int32_t> failure = std::exchange(initFailure_, std::nullopt))
            return *failure;
    }
    *registerSlot
        = [](const char* name, uint64_t* id, uint32_t* threshold) { return hub().registerLogger(name, id, threshold); };
    *logSlot = [](uint64_t id, uint32_t level, const char* text, uint32_t, uint64_t) {
        return hub().write(id, level, text);
    };
    // Collected under the lock and reported after it. The slots are filled by then, so a set-level
    // callback can already register or log.
    std::vector<std::pair<uint64_t, uint32_t>> known;
    {
        std::lock_guard lock(mutex_);
        // `detach` leaves the output open, so a file from an earlier binding may still need
        // closing before the new one is opened.
        closeOutput();
        openOutput();
        levels_ = readLevelSettings();
        client_ = client;
        detach_ = detach;
        setLevel_ = setLevelCallback;
        for (const auto& [name, id] : idsByName_)
            known.emplace_back(id, levels_.thresholdOf(name));
    }
    // A client that comes back learns the current thresholds of the names it used before.
    for (const auto& [id, threshold] : known)
        setLevelCallback(id, threshold);
    return 0;
}

// Returns -1 and changes nothing for a client other than the bound one, which includes a client
// that `detach` has already unbound.
int32_t Hub::unbind(void* client)
{
    TraceHubSetLevelCallback notify = nullptr;
    TraceHubDetachCallback detach = nullptr;
    uint64_t id = 0;
    std::optional<LevelChange> change;
    {
        std::lock_guard lock(mutex_);
        if (client != client_)
            return -1;
        // Swapping with an empty value uses the prepared change up, so a later deinit does not
        // repeat it.
        change.swap(changeInDeinit_);
        if (change) {
            notify = changeLevel(*change, id);
            detach = detach_;
        }
    }
    // Both callbacks run while the client is still bound and the output still open, so texts
    // logged from inside them reach the same output. The threshold change comes before the detach.
    if (notify != nullptr)
        notify(id, change->threshold);
    if (detach != nullptr)
        detach();
    std::lock_guard lock(mutex_);
    client_ = nullptr;
    detach_ = nullptr;
    setLevel_ = nullptr;
    closeOutput();
    return 0;
}

// Registering a known name again gives its old id. This works without a bound client too.
int32_t Hub::registerLogger(const char* name, uint64_t* id, uint32_t* threshold)
{
    std::lock_guard lock(mutex_);
    // The size is read before the name is appended, so it is the index the name is about to get:
    // the first logger gets 1, the second 2.
    const auto [entry, added] = idsByName_.try_emplace(name, namesById_.size());
    if (added)
        namesById_.emplace_back(name);
    *id = entry->second;
    *threshold = levels_.thresholdOf(name);
    return 0;
}

int32_t Hub::write(uint64_t id, uint32_t level, const char* text)
{
    // Under the lock: the calendar conversion shares one static result.
    std::lock_guard lock(mutex_);
    const std::string stamp = timeStamp();
    const char* name = id < namesById_.size() ? namesById_[id].c_str() : "?";
    std::string line = stamp + " [" + std::to_string(level) + "] " + name + ": " + text;
    // One write per line: whole in a file that other processes append to, whole on a terminal.
    if (file_ != nullptr) {
        file_->append(line + kFileLineEnd);
    } else {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    return 0;
}

TraceHubSetLevelCallback Hub::changeLevel(const LevelChange& change, uint64_t& id)
{
    // Recorded even for a name not yet registered, so a later registration in the same binding
    // starts with this threshold.
    levels_.perName[change.name] = change.threshold;
    const auto found = idsByName_.find(change.name);
    // `id` is not set on this path; callers may use it only with a callback that is not null.
    if (found == idsByName_.end() || client_ == nullptr)
        return nullptr;
    id = found->second;
    return setLevel_;
}

void Hub::setLevel(const char* name, uint32_t threshold)
{
    TraceHubSetLevelCallback notify = nullptr;
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        notify = changeLevel({name, threshold}, id);
    }
    if (notify != nullptr)
        notify(id, threshold);
}

// Clears the binding before calling the client, so a deinit made from inside the callback gets -1
// and a second detach calls nobody.
void Hub::detach()
{
    TraceHubDetachCallback notify = nullptr;
    {
        std::lock_guard lock(mutex_);
        notify = detach_;
        client_ = nullptr;
        detach_ = nullptr;
        setLevel_ = nullptr;
    }
    if (notify != nullptr)
        notify();
}

void Hub::callBackInDeinit(const char* name, uint32_t threshold)
{
    std::lock_guard lock(mutex_);
    // Replaces a change prepared earlier; it waits until a deinit by the bound client succeeds.
    changeInDeinit_ = LevelChange{name, threshold};
}

void Hub::failNextInit(int32_t code)
{
    std::lock_guard lock(mutex_);
    initFailure_ = code;
}

} // namespace

extern "C" {

// The lambdas capture nothing and so convert to plain function pointers. The `extern` declaration
// in the header gives this constant external linkage, which a namespace-scope `const` lacks by
// default.
const TraceHubDescriptor trace_hub_descriptor = {
    [](void* client, TraceHubDetachCallback detach, TraceHubSetLevelCallback setLevelCallback,
        TraceHubRegisterFunction* registerSlot,
        TraceHubLogFunction* logSlot) { return hub().bind(client, detach, setLevelCallback, registerSlot, logSlot); },
    [](void* client) { return hub().unbind(client); },
};

void trace_hub_sim_set_level(const char* name, uint32_t threshold) { hub().setLevel(name, threshold); }

void trace_hub_sim_detach(void) { hub().detach(); }

void trace_hub_sim_call_back_in_deinit(const char* name, uint32_t threshold)
{
    hub().callBackInDeinit(name, threshold);
}

void trace_hub_sim_fail_next_init(int32_t code) { hub().failNextInit(code); }

} // extern "C"
