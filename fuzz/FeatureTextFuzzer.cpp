// The feature model's texts as the host passes them: a container with one feature of every kind,
// their flags, descriptions and enumeration entries taken from the input, then a sequence of host
// calls by name with arbitrary names, texts, positions, indices and attribute codes. A model of
// what each kind promises tells the outcome of every call, which the container must give: the
// same success or failure, the same value, a read text that is the value's, and a failure that
// leaves the value and the host's buffer as they were.
#include "HostBuffer.h"
#include "ReferenceNumbers.h"

#include "features/BooleanFeature.h"
#include "features/CommandFeature.h"
#include "features/EnumerationFeature.h"
#include "features/FeatureContainer.h"
#include "features/HostTextBuffer.h"
#include "features/NumberFeature.h"
#include "features/StringFeature.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using fuzz::HostBuffer;
using fuzz::require;

// Builds one feature of each kind in a container, then runs input-chosen steps until the input is
// used up. Most steps call the container by name through hostCall, check an unknown name first,
// and then compare the outcome with the model that Features keeps. The remaining steps set a value
// directly or toggle a feature's availability. The model's values move only on a permitted write
// or a direct set, and requireValues compares them with the features after every step. The
// enumerators serve as indices into the arrays below and into the features, so one order must hold
// throughout.
enum class Kind { Int32, UInt32, UInt64, Enumeration, Boolean, String, Command };
// The length sizes kNames and the feature array and bounds the random picks, so a new kind has to
// be listed here in its enumerator's position.
constexpr std::array kKinds{
    Kind::Int32, Kind::UInt32, Kind::UInt64, Kind::Enumeration, Kind::Boolean, Kind::String, Kind::Command};
// Both the names the features are registered under and the ones expected back by position. A name
// left out would still compile, as a null pointer.
constexpr std::array<const char*, kKinds.size()> kNames{
    "Int32", "UInt32", "UInt64", "Enumeration", "Boolean", "String", "Command"};
// The three number kinds share one type, so a type does not identify a kind. The length is
// deduced, so nothing here checks it against kKinds.
constexpr std::array kTypes{FeatureType::Integer, FeatureType::Integer, FeatureType::Integer, FeatureType::Enumeration,
    FeatureType::Boolean, FeatureType::String, FeatureType::Command};

/// The host's text: the input's bytes up to the first zero.
std::string hostText(const std::string& bytes) { return std::string(bytes.c_str()); }

/// What a host sees in its buffer of a text: at most 255 characters, up to a zero among them.
std::string shown(const std::string& text) { return hostText(text.substr(0, kHostTextMaxLength)); }

/// The features under test and the values that the model expects of them.
class Features {
public:
    // The input is consumed in a fixed order, so reordering these steps changes what a saved input
    // means. Exhausted input yields zeros, false and empty texts, so an empty input still builds
    // all the features.
    explicit Features(FuzzedDataProvider& input)
    {
        // The calls follow the order of Kind, because feature() uses the enumerator as the index
        // of the slot that add() filled.
        add(int32_);
        add(uint32_);
        add(uint64_);
        add(enumeration_);
        add(boolean_);
        add(string_);
        add(command_);
        for (std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6); count > 0; --count) {
            // Not cut at a zero, unlike the host's texts. A name with a zero inside can thus be
            // shown in part by a read but not matched by a write.
            const std::string name = input.ConsumeRandomLengthString(300);
            const auto value = input.ConsumeIntegral<std::int32_t>();
            enumeration_->addEntry(name, value);
            // An entry replaces the one under its name and the one under its value, each in its map.
            valuesByName_[name] = value;
            namesByValue_[value] = name;
        }
        // The callback captures this object, so it must stay where it was constructed. Without a
        // callback the model expects execution to fail even when the command is available.
        if (input.ConsumeBool())
            command_->setCommand([this] { ++commandRuns_; });
        else
            commandRaises_ = true;
        for (const auto& feature : features_) {
            feature->setReadable(input.ConsumeBool());
            feature->setWriteable(input.ConsumeBool());
            feature->setAvailable(input.ConsumeBool());
            feature->setDescription(input.ConsumeRandomLengthString(300));
        }
    }

    const FeatureContainer& container() const { return container_; }
    // The feature can be changed through the returned reference although the method is const,
    // which the availability toggle in the main loop uses.
    AdapterFeature& feature(Kind kind) const { return *features_[static_cast<std::size_t>(kind)]; }
    int commandRuns() const { return commandRuns_; }
    bool commandRaises() const { return commandRaises_; }

    /// Whether the kind takes the text, and if so the model's value becomes the text's.
    bool takeWrite(Kind kind, const std::string& text)
    {
        switch (kind) {
        case Kind::Int32:
            // Out-of-range numbers are refused, not clamped: "2147483648" gives no value. Trailing
            // characters do not matter, so "12abc" gives 12.
            return take(int32Value_, fuzz::referenceInteger<std::int32_t>(text));
        case Kind::UInt32:
            // A minus wraps within the type: "-1" has magnitude 1, which is in range, and becomes
            // 4294967295. "4294967296" is refused.
            return take(uint32Value_, fuzz::referenceInteger<std::uint32_t>(text));
        case Kind::UInt64:
            return take(uint64Value_, fuzz::referenceInteger<std::uint64_t>(text));
        case Kind::Enumeration: {
            // The lookup is exact and takes the whole text, so an empty text matches only an entry
            // with an empty name.
            const auto entry = valuesByName_.find(text);
            return take(enumerationValue_,
                entry != valuesByName_.end() ? std::optional<std::int32_t>(entry->second) : std::nullopt);
        }
        case Kind::Boolean:
            // No text is refused: "true", "1" and an empty text all succeed and store false.
            booleanValue_ = text == "True";
            return true;
        case Kind::String:
            stringValue_ = text;
            return true;
        case Kind::Command:
            return false;
        }
        return false;
    }

    /// The text that a read shows of the model's value; none when the kind cannot show it.
    std::optional<std::string> readText(Kind kind) const
    {
        switch (kind) {
        case Kind::Int32:
            return std::to_string(int32Value_);
        case Kind::UInt32:
            return std::to_string(uint32Value_);
        case Kind::UInt64:
            return std::to_string(uint64Value_);
        case Kind::Enumeration:
            // The value may have no entry, as with the initial 0 or after setValue stored an
            // arbitrary number. The read is then expected to fail.
            return entryNamed(enumerationValue_);
        case Kind::Boolean:
            return booleanValue_ ? "True" : "False";
        case Kind::String:
            // The model keeps the whole string and cuts it only here: after a write of 300
            // characters a read shows 255, while requireValues still compares all 300.
            return shown(stringValue_);
        case Kind::Command:
            return std::nullopt;
        }
        return std::nullopt;
    }

    /// The entry of `value` as getValidEnum shows it; none for another kind or no such entry.
    std::optional<std::string> validEnum(Kind kind, std::int32_t value) const
    {
        return kind == Kind::Enumeration ? entryNamed(value) : std::nullopt;
    }

    /// An owner's change of a value, without observers, which the host's reads must then show.
    void setValue(Kind kind, FuzzedDataProvider& input)
    {
        // Each value is assigned to the model and handed to the feature in one expression, so the
        // two cannot differ. The readable, writeable and available flags play no part here.
        switch (kind) {
        case Kind::Int32:
            int32_->setValue(int32Value_ = input.ConsumeIntegral<std::int32_t>());
            break;
        case Kind::UInt32:
            uint32_->setValue(uint32Value_ = input.ConsumeIntegral<std::uint32_t>());
            break;
        case Kind::UInt64:
            uint64_->setValue(uint64Value_ = input.ConsumeIntegral<std::uint64_t>());
            break;
        case Kind::Enumeration:
            enumeration_->setValue(enumerationValue_ = input.ConsumeIntegral<std::int32_t>());
            break;
        case Kind::Boolean:
            boolean_->setValue(booleanValue_ = input.ConsumeBool());
            break;
        case Kind::String:
            // Longer than a host buffer holds and possibly with zeros inside, which a host's write
            // cannot store.
            string_->setValue(stringValue_ = input.ConsumeRandomLengthString(400));
            break;
        case Kind::Command:
            break;
        }
    }

    /// Every feature holds the model's value.
    void requireValues() const
    {
        // The command holds no value and is left out; executeCommand checks its run count instead.
        require(int32_->getValue() == int32Value_ && uint32_->getValue() == uint32Value_
                && uint64_->getValue() == uint64Value_ && enumeration_->getValue() == enumerationValue_
                && boolean_->getValue() == booleanValue_ && string_->getValue() == stringValue_,
            "every feature holds the value of its last successful write");
    }

private:
    // Uses added_ as the feature's slot, as the index of its name and, through the order of
    // addFeature, as the position that getFeatureName is checked against.
    template <typename Feature> void add(const std::shared_ptr<Feature>& feature)
    {
        feature->setName(kNames[added_]);
        features_[added_++] = feature;
        container_.addFeature(feature);
    }

    // Leaves the model alone when there is no parsed value: an Int32 at 5 stays 5 after "abc", and
    // requireValues then demands the same of the feature.
    template <typename Value> static bool take(Value& model, const std::optional<Value>& parsed)
    {
        if (parsed)
            model = *parsed;
        return parsed.has_value();
    }

    // Serves both reads and getValidEnum. The name comes back cut to what a host buffer shows, so
    // callers must cut the other side before comparing.
    std::optional<std::string> entryNamed(std::int32_t value) const
    {
        const auto entry = namesByValue_.find(value);
        return entry != namesByValue_.end() ? std::optional(shown(entry->second)) : std::nullopt;
    }

    // Kept with their concrete types for getValue and setValue. The same objects are shared with
    // features_ and the container, so a change through one is seen through the others.
    std::shared_ptr<NumberFeature<std::int32_t>> int32_ = std::make_shared<NumberFeature<std::int32_t>>();
    std::shared_ptr<NumberFeature<std::uint32_t>> uint32_ = std::make_shared<NumberFeature<std::uint32_t>>();
    std::shared_ptr<NumberFeature<std::uint64_t>> uint64_ = std::make_shared<NumberFeature<std::uint64_t>>();
    std::shared_ptr<EnumerationFeature> enumeration_ = std::make_shared<EnumerationFeature>();
    std::shared_ptr<BooleanFeature> boolean_ = std::make_shared<BooleanFeature>();
    std::shared_ptr<StringFeature> string_ = std::make_shared<StringFeature>();
    std::shared_ptr<CommandFeature> command_ = std::make_shared<CommandFeature>();
    std::array<std::shared_ptr<AdapterFeature>, kKinds.size()> features_;
    std::size_t added_ = 0;
    FeatureContainer container_;

    // Two maps, since names and values need not pair up: adding ("a", 1) and then ("b", 1) lets
    // both names write 1, while 1 reads as "b".
    std::map<std::string, std::int32_t> valuesByName_;
    std::map<std::int32_t, std::string> namesByValue_;
    // These starting values must equal those of newly made features, because the constructor sets
    // none and the first requireValues already compares them.
    std::int32_t int32Value_ = 0;
    std::uint32_t uint32Value_ = 0;
    std::uint64_t uint64Value_ = 0;
    std::int32_t enumerationValue_ = 0;
    bool booleanValue_ = false;
    std::string stringValue_;
    int commandRuns_ = 0;
    bool commandRaises_ = false;
};

/// A host call as the exports make it: the failure's text goes into the error buffer.
template <typename Call> bool hostCall(HostBuffer& error, Call&& call)
{
    // Clears what an earlier failure left, so that the checks see this call's text alone. After a
    // success the buffer holds only markers and must not be read as text.
    error.mark();
    try {
        call();
        return true;
    } catch (const std::exception& failure) {
        copyToBuffer(error.data(), failure.what());
        // Called for its checks, not its result: a terminating zero within the 256 bytes and an
        // unchanged guard behind them.
        error.text("an error text fits the host's buffer");
        return false;
    }
}

/// A call's target: one of the features most of the time, else any name.
struct Target {
    // The name goes to the container as it is; an empty kind means that no feature bears it and
    // the call has to fail.
    std::string name;
    std::optional<Kind> kind;
};

Target pickTarget(FuzzedDataProvider& input)
{
    // The range includes kKinds.size() itself: 0 to 6 pick a feature, 7 an arbitrary name.
    const auto choice = input.ConsumeIntegralInRange<std::size_t>(0, kKinds.size());
    if (choice < kKinds.size())
        return {kNames[choice], kKinds[choice]};
    std::string name = hostText(input.ConsumeRandomLengthString(300));
    // Arbitrary bytes may happen to spell a real name such as "Int32"; the call must then be
    // judged as one on that feature.
    for (std::size_t position = 0; position < kKinds.size(); ++position)
        if (name == kNames[position])
            return {std::move(name), kKinds[position]};
    return {std::move(name), std::nullopt};
}

/// A failure to find the name, which the container reports with the name itself.
void requireUnknownName(bool succeeded, const Target& target, const HostBuffer& error)
{
    // Has to come before the text is read: after a success the buffer has no zero, and text()
    // would abort with a misleading reason.
    require(!succeeded, "a call of an unknown name fails");
    // The expected message is cut like any host text. Its fixed part takes 35 characters, so a
    // 300-character name shows its first 220.
    require(std::string(error.text("an error text fits the host's buffer"))
            == shown("Cannot find feature with the name: " + target.name),
        "the failure of an unknown name names it");
}

void writeValue(FuzzedDataProvider& input, Features& features, HostBuffer& error)
{
    const Target target = pickTarget(input);
    const std::string text = hostText(input.ConsumeRandomLengthString(600));
    const bool written = hostCall(error, [&] { features.container().writeValue(target.name, text.c_str()); });
    if (!target.kind)
        return requireUnknownName(written, target, error);
    const AdapterFeature& feature = features.feature(*target.kind);
    // Returns without touching the model, so the requireValues that follows proves that a refused
    // write changed nothing. A feature that is neither writeable nor available reports the missing
    // writeability.
    if (!feature.isWriteable() || !feature.isAvailable()) {
        require(!written, "a write that is not allowed fails");
        require(std::string(error.text("an error text fits the host's buffer"))
                == (feature.isWriteable() ? "Feature could not be written. (Feature is not available.)"
                                          : "Feature could not be written. (Feature is not writeable.)"),
            "a refused write says why, in the order of the checks");
        return;
    }
    // takeWrite also updates the model and ignores the flags, so it may run only once they have
    // been found to allow the write.
    require(written == features.takeWrite(*target.kind, text), "a write succeeds exactly when the kind takes the text");
}

void readValue(FuzzedDataProvider& input, Features& features, HostBuffer& error, HostBuffer& value)
{
    const Target target = pickTarget(input);
    // Rare while input lasts, but certain once it has run out, since the consumed byte is then
    // zero.
    const bool nullBuffer = input.ConsumeIntegral<std::uint8_t>() == 0;
    // Without this the text of an earlier read would remain, and the check for an untouched buffer
    // would fail.
    value.mark();
    const bool read
        = hostCall(error, [&] { features.container().readValue(target.name, nullBuffer ? nullptr : value.data()); });
    if (!target.kind)
        return requireUnknownName(read, target, error);
    const AdapterFeature& feature = features.feature(*target.kind);
    const std::optional<std::string> expected = features.readText(*target.kind);
    require(read == (!nullBuffer && feature.isReadable() && feature.isAvailable() && expected.has_value()),
        "a read succeeds exactly when it is allowed and the value has a text");
    if (!read) {
        require(value.untouched(), "a failed read leaves the host's buffer as it was");
        return;
    }
    require(std::string(value.text("a read text fits the host's buffer")) == *expected,
        "a read shows the value of the last successful write");
}

void executeCommand(FuzzedDataProvider& input, Features& features, HostBuffer& error)
{
    const Target target = pickTarget(input);
    const int runsBefore = features.commandRuns();
    const bool executed = hostCall(error, [&] { features.container().executeCommand(target.name); });
    if (!target.kind)
        return requireUnknownName(executed, target, error);
    // Readable and writeable do not matter for a command, and the other kinds are expected to
    // fail.
    const bool runs
        = *target.kind == Kind::Command && features.feature(Kind::Command).isAvailable() && !features.commandRaises();
    require(executed == runs, "only an available command executes");
    // Also covers failures: a call that reports an error must not have run the callback.
    require(features.commandRuns() == runsBefore + (runs ? 1 : 0), "an executed command runs once");
}

void getFeatureAttr(FuzzedDataProvider& input, Features& features, HostBuffer& error)
{
    const Target target = pickTarget(input);
    // Gives 0 to 7, of which 1 to 4 are known; 0 and 5 to 7 must be refused.
    const auto code = input.ConsumeIntegral<std::uint32_t>() % 8;
    std::string text;
    const bool answered = hostCall(
        error, [&] { text = features.container().getFeatureAttr(target.name, static_cast<FeatureAttribute>(code)); });
    if (!target.kind)
        return requireUnknownName(answered, target, error);
    const AdapterFeature& feature = features.feature(*target.kind);
    switch (code) {
    case 1:
        // Compared in full, even beyond 255 characters, because the container returns a string
        // here and no host buffer is involved.
        require(answered && text == feature.getDescription(), "attribute 1 is the description");
        break;
    case 2:
        require(answered && text == (feature.isReadable() ? "True" : "False"), "attribute 2 tells readable");
        break;
    case 3:
        require(answered && text == (feature.isWriteable() ? "True" : "False"), "attribute 3 tells writeable");
        break;
    case 4:
        require(answered && text.empty(), "attribute 4 is empty");
        break;
    default:
        // The order matters: only a failed call leaves a text in the error buffer.
        require(!answered
                && std::string(error.text("an error text fits the host's buffer")) == "Attribute type is unknown.",
            "an unknown attribute code is refused");
    }
}

void getValidEnum(FuzzedDataProvider& input, Features& features, HostBuffer& error)
{
    const Target target = pickTarget(input);
    // Despite its name this is matched against the entries' values, not their positions, so
    // negative numbers can be valid too.
    const auto index = input.ConsumeIntegral<std::int32_t>();
    std::string entry;
    const bool answered = hostCall(error, [&] { entry = features.container().getValidEnum(target.name, index); });
    if (!target.kind)
        return requireUnknownName(answered, target, error);
    const std::optional<std::string> expected = features.validEnum(*target.kind, index);
    require(answered == expected.has_value(), "a valid entry exists exactly for an enumeration's values");
    if (answered)
        require(shown(entry) == *expected, "a valid entry is the one added last for its value");
}

void getFeatureTypeAndName(FuzzedDataProvider& input, Features& features, HostBuffer& error)
{
    const Target target = pickTarget(input);
    // Starts with a type that no kind expects, so a result that was not assigned cannot pass.
    FeatureType type = FeatureType::NotSet;
    const bool typed = hostCall(error, [&] { type = features.container().getFeatureType(target.name); });
    if (!target.kind)
        return requireUnknownName(typed, target, error);
    require(typed && type == kTypes[static_cast<std::size_t>(*target.kind)], "a feature's type is its kind's");

    // Reaches two positions past the end: 0 to 6 must give a name, 7 and 8 must fail.
    const auto position = input.ConsumeIntegral<std::uint32_t>() % (kKinds.size() + 2);
    std::string name;
    const bool named = hostCall(error, [&] { name = features.container().getFeatureName(position); });
    require(named == (position < kKinds.size()), "positions are exactly those of the features");
    if (named)
        require(name == kNames[position], "a position names the feature added there");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Features features(input);
    HostBuffer error;
    HostBuffer value;
    // Ends because choosing a step consumes at least one byte. A step begun on the last byte still
    // runs to its end with default values.
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0:
            writeValue(input, features, error);
            break;
        case 1:
            readValue(input, features, error, value);
            break;
        case 2:
            executeCommand(input, features, error);
            break;
        case 3:
            getFeatureAttr(input, features, error);
            break;
        case 4:
            getValidEnum(input, features, error);
            break;
        case 5:
            getFeatureTypeAndName(input, features, error);
            break;
        case 6:
            features.setValue(kKinds[input.ConsumeIntegralInRange<std::size_t>(0, kKinds.size() - 1)], input);
            break;
        default: {
            AdapterFeature& feature
                = features.feature(kKinds[input.ConsumeIntegralInRange<std::size_t>(0, kKinds.size() - 1)]);
            // Availability is the only flag that changes during a run; readable and writeable stay
            // as the constructor set them.
            feature.setAvailable(!feature.isAvailable());
        }
        }
        // Runs after reads and failed calls too, so a side effect on any feature's value shows at
        // the step that caused it.
        features.requireValues();
    }
    return 0;
}
