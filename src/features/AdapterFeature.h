#pragma once

#include "features/FeatureObserver.h"
#include "logging/LogSite.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The type code of a feature as the host receives it.
enum class FeatureType : std::int32_t {
    NotSet = -1,
    Enumeration = 1,
    Integer = 2,
    Float = 3,
    Command = 4,
    Boolean = 5,
    String = 6,
};

/// A named, typed setting that the host reads and writes as text or executes. The kinds supply
/// doRead, doWrite and doExecute; this base runs the access checks before them and the
/// observers after a successful write.
///
/// Made as its concrete kind and held by shared_ptr by every container that lists it; never
/// copied. Configured (name, description, flags, type, observers) on the thread that builds the
/// channels, before it is added to a container; afterwards only the available flag and the
/// kind's value change. Takes no lock: host calls on one feature must not overlap a change of
/// its flags, except of the available flag, which is one atomic word that an owner may switch
/// while host threads check it; the logger is fetched safely from any thread.
class AdapterFeature {
public:
    AdapterFeature() = default;
    virtual ~AdapterFeature() = default;
    AdapterFeature(const AdapterFeature&) = delete;
    AdapterFeature& operator=(const AdapterFeature&) = delete;

    /// The logger "quor.Talvek.Feature", fetched on first use.
    quor::tools::logging::Logger& getLogger() const { return logger_.get(); }

    /// Checks the pointer, then readable, then available, and hands `value` (the caller's
    /// 256-byte buffer) to doRead. Each failed check raises XAVException.
    void read(char* value);
    /// Checks the pointer, then writeable, then available, hands the zero-terminated `value` to
    /// doWrite and then calls the observers. Each failed check raises XAVException; when doWrite
    /// raises, no observer is called.
    void write(const char* value);
    /// Checks available only, then runs doExecute.
    void execute();

    /// The entry name for `index` of an enumeration; every other kind raises XAVException.
    virtual std::string getValidEnum(std::int32_t index);

    const std::string& getName() const { return name_; }
    /// Set before the feature is added to a container, which files it under this name.
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getDescription() const { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }
    bool isReadable() const { return readable_; }
    void setReadable(bool readable) { readable_ = readable; }
    bool isWriteable() const { return writeable_; }
    void setWriteable(bool writeable) { writeable_ = writeable; }
    bool isAvailable() const { return available_.load(std::memory_order_acquire); }
    /// Owners switch this as their state changes; the only flag that changes after configuration.
    void setAvailable(bool available) { available_.store(available, std::memory_order_release); }
    /// XAVException "Feature is not available." unless available: the check of every host call,
    /// for an owner that checks again under a lock of its own.
    void requireAvailable() const;
    FeatureType getType() const { return type_; }
    void setType(FeatureType type) { type_ = type; }
    /// "True" or "False".
    std::string getReadableText() const;
    std::string getWriteableText() const;

    /// Appends `observer`; the same observer may be added more than once and is then called once
    /// per registration. The feature does not own it: an observer that no longer exists when
    /// the feature is written is passed over.
    void addObserver(std::weak_ptr<FeatureObserver> observer);

private:
    /// Writes the value as text with a terminating zero into the caller's 256-byte buffer.
    virtual void doRead(char* value) = 0;
    /// Sets the value from a zero-terminated text; leaves it unchanged when it raises.
    virtual void doWrite(const char* value) = 0;
    virtual void doExecute() = 0;

    /// Calls the observers in registration order. The list's length is read again before every
    /// call, so an observer registered during the pass is called in it.
    void notifyObservers();

    quor::tools::logging::CachedLogger logger_{"quor.Talvek.Feature"};
    std::string name_;
    std::string description_;
    bool readable_ = false;
    bool writeable_ = false;
    std::atomic<bool> available_{false};
    FeatureType type_ = FeatureType::NotSet;
    std::vector<std::weak_ptr<FeatureObserver>> observers_;
};
