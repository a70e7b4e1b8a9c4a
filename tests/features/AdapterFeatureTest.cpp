/*
 * Drives single features directly, without a container, through the read, write and execute calls,
 * and pins which check refuses first and with what text. A successful write stores the value and
 * then walks the observer list, so the observer tests follow a common pattern: register, write,
 * compare the recorded calls. The feature holds its observers weakly, which is why the tests keep
 * them in local shared pointers. The last tests cover the exception's text and copyToBuffer, the
 * bounded copy into a host's text buffer.
 */
#include "features/CommandFeature.h"
#include "features/HostTextBuffer.h"
#include "features/NumberFeature.h"
#include "features/StringFeature.h"
#include "features/XAVException.h"

#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The three switches a feature checks before it acts; the order of the members is the order in the
// braces of the tests, so {true, true, false} is readable and writeable but not available.
struct Flags {
    bool readable;
    bool writeable;
    bool available;
};

// The setter ignores the flags, so even a feature that refuses reads and writes starts out holding
// the given value.
std::shared_ptr<StringFeature> textFeature(Flags flags, std::string value = "before")
{
    auto feature = std::make_shared<StringFeature>();
    feature->setReadable(flags.readable);
    feature->setWriteable(flags.writeable);
    feature->setAvailable(flags.available);
    feature->setValue(std::move(value));
    return feature;
}

// Records, by name, every call it receives; may register another observer or fail.
class RecordingObserver : public FeatureObserver {
public:
    // Observers of one test share the same vector, which makes the order between them visible. It
    // is held by reference and has to outlive them.
    RecordingObserver(std::vector<std::string>& calls, std::string name) : calls_(calls), name_(std::move(name)) { }
    void featureChanged(AdapterFeature* /*feature*/) override
    {
        // The name is recorded before onCall runs, so an observer that throws still shows up as
        // called.
        calls_.push_back(name_);
        if (onCall)
            onCall();
    }
    std::function<void()> onCall;

private:
    std::vector<std::string>& calls_;
    std::string name_;
};

} // namespace

TEST(AdapterFeature, ChecksThePointerThenTheAccessFlagThenAvailabilityAndStopsAtTheFirstFailure)
{
    struct Case {
        Flags flags;
        bool nullPointer;
        const char* readFailure;
        const char* writeFailure;
    };
    // Each row breaks several conditions at once to prove the order. The first has a null pointer
    // and no flag set, yet the pointer is reported; the second has a valid pointer and no flag
    // set, and the access flag is reported before availability.
    const Case cases[] = {
        {{false, false, false}, true, "Val is an invalid pointer", "Val is an invalid pointer"},
        {{false, false, false}, false, "Feature is not readable.", "Feature is not writeable."},
        {{true, true, false}, false, "Feature is not available.", "Feature is not available."},
    };
    for (const Case& c : cases) {
        auto feature = textFeature(c.flags);
        // Sets only the first character to 'x' and the rest to zero; a refused read that still
        // wrote an empty text would turn that 'x' into a zero.
        std::array<char, kHostTextBufferSize> buffer{'x'};
        EXPECT_EQ(
            test_support::failureText<XAVException>([&] { feature->read(c.nullPointer ? nullptr : buffer.data()); }),
            c.readFailure);
        EXPECT_EQ(test_support::failureText<XAVException>([&] { feature->write(c.nullPointer ? nullptr : "after"); }),
            c.writeFailure);
        EXPECT_EQ(buffer[0], 'x') << "a refused read writes nothing";
        EXPECT_EQ(feature->getValue(), "before") << "a refused write changes nothing";
    }
}

TEST(AdapterFeature, ExecuteAsksOnlyForAvailability)
{
    int runs = 0;
    CommandFeature command;
    command.setCommand([&] { ++runs; });
    // The command has a function but was not made available, so the refusal has to come before the
    // function is called.
    EXPECT_EQ(test_support::failureText<XAVException>([&] { command.execute(); }), "Feature is not available.");
    EXPECT_EQ(runs, 0);
    command.setAvailable(true);
    command.execute();
    EXPECT_EQ(runs, 1) << "readable and writeable are false and play no part";
}

TEST(AdapterFeature, ASuccessfulWriteCallsEachObserverOncePerRegistrationInOrder)
{
    std::vector<std::string> calls;
    auto first = std::make_shared<RecordingObserver>(calls, "first");
    auto second = std::make_shared<RecordingObserver>(calls, "second");
    auto feature = textFeature({true, true, true});
    feature->addObserver(first);
    feature->addObserver(second);
    // The same observer is registered a second time on purpose: registrations are not merged, so
    // it is called twice, in the places where it was added.
    feature->addObserver(first);

    feature->setValue("set by its owner");
    EXPECT_TRUE(calls.empty()) << "the value setter calls no observer";
    feature->write("written");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));
}

TEST(AdapterFeature, AnObserverAddedDuringThePassIsCalledInIt)
{
    std::vector<std::string> calls;
    auto late = std::make_shared<RecordingObserver>(calls, "late");
    auto adding = std::make_shared<RecordingObserver>(calls, "adding");
    auto feature = textFeature({true, true, true});
    // Captures the feature by reference. This is sound because the feature is a local that
    // outlives the write in which the function runs.
    adding->onCall = [&] {
        // Enough entries to move the list while the pass runs; empty ones are passed over.
        for (int i = 0; i < 16; ++i)
            feature->addObserver(std::weak_ptr<FeatureObserver>());
        // The list grows from 1 to 18 entries while its first entry is being called. A pass that
        // held an iterator, or had fixed the length beforehand, would read freed memory or miss
        // the last entry.
        feature->addObserver(late);
    };
    feature->addObserver(adding);
    feature->write("x");
    EXPECT_EQ(calls, (std::vector<std::string>{"adding", "late"}));
}

TEST(AdapterFeature, AFailedWriteCallsNoObserver)
{
    std::vector<std::string> calls;
    auto observer = std::make_shared<RecordingObserver>(calls, "observer");
    NumberFeature<std::int32_t> number;
    number.setWriteable(true);
    number.setAvailable(true);
    number.addObserver(observer);
    // Writeable and available are set, so the write gets past both checks and fails in the
    // parsing; readable is not needed for it.
    EXPECT_EQ(test_support::failureText<XAVException>([&] { number.write("not a number"); }),
        "Cannot parse char array to a number value");
    EXPECT_TRUE(calls.empty());
}

TEST(AdapterFeature, AThrowingObserverEndsThePassAndTheWrittenValueStays)
{
    std::vector<std::string> calls;
    auto refusing = std::make_shared<RecordingObserver>(calls, "refusing");
    auto after = std::make_shared<RecordingObserver>(calls, "after");
    refusing->onCall = [] { throw std::runtime_error("refused"); };
    auto feature = textFeature({true, true, true});
    feature->addObserver(refusing);
    feature->addObserver(after);
    // The observer's exception reaches the writer unchanged, with its own type. A caller can
    // therefore see a write throw although the value was stored.
    EXPECT_THROW(feature->write("written"), std::runtime_error);
    EXPECT_EQ(calls, std::vector<std::string>{"refusing"});
    EXPECT_EQ(feature->getValue(), "written");
}

TEST(AdapterFeature, AnObserverThatNoLongerExistsIsPassedOver)
{
    std::vector<std::string> calls;
    auto gone = std::make_shared<RecordingObserver>(calls, "gone");
    auto staying = std::make_shared<RecordingObserver>(calls, "staying");
    auto feature = textFeature({true, true, true});
    feature->addObserver(gone);
    feature->addObserver(staying);
    // Drops the last shared pointer. If the feature owned its observers, "gone" would still be
    // alive and would be called.
    gone.reset();
    feature->write("x");
    EXPECT_EQ(calls, std::vector<std::string>{"staying"});
}

TEST(FeatureObserverCallback, CallsItsFunctionWithTheFeatureAndWithoutOneRaisesTheStandardError)
{
    auto feature = textFeature({true, true, true});
    auto callback = std::make_shared<FeatureObserverCallback>();
    feature->addObserver(callback);
    // Calling an empty std::function raises std::bad_function_call, so a callback has to be given
    // its function before the first write that reaches it.
    EXPECT_THROW(feature->write("x"), std::bad_function_call);

    AdapterFeature* seen = nullptr;
    // The callback stays registered after the failed pass; giving it a function is enough for the
    // next write to reach it.
    callback->setCallback([&](AdapterFeature* changed) { seen = changed; });
    feature->write("y");
    EXPECT_EQ(seen, feature.get());
}

TEST(AdapterFeature, ReadableAndWriteableTextsAreExactlyTrueOrFalse)
{
    auto feature = textFeature({true, false, true});
    EXPECT_EQ(feature->getReadableText(), "True");
    EXPECT_EQ(feature->getWriteableText(), "False");
}

TEST(AdapterFeature, TheBaseIsNoEnumeration)
{
    StringFeature text;
    // No flag was set on this feature, and the answer is still about the type: the question for an
    // enum entry does not go through the access checks.
    EXPECT_EQ(
        test_support::failureText<XAVException>([&] { text.getValidEnum(0); }), "Feature is not a valid enum type.");
}

TEST(XAVException, CarriesExactlyItsMessageThroughACopy)
{
    const XAVException fromText(std::string("Acquisistion is not setup"));
    // An exception is copied when it is caught by value, so the text has to travel with the copy.
    const XAVException copy = fromText;
    EXPECT_STREQ(copy.what(), "Acquisistion is not setup");
    EXPECT_STREQ(XAVException("from characters").what(), "from characters");
    // Building a std::string from a null character pointer is undefined, so null has to be turned
    // into the empty text before that.
    EXPECT_STREQ(XAVException(static_cast<const char*>(nullptr)).what(), "");
}

TEST(CopyToBuffer, WritesAtMost255CharactersAndAZero)
{
    // Covers the empty text, the longest one that fits and one that is cut. Both overloads must
    // agree, the one that takes a string and the one that takes a length and characters.
    for (const std::size_t length : {std::size_t{0}, std::size_t{255}, std::size_t{300}}) {
        const std::string text(length, 'a');
        std::array<char, 400> fromText{};
        std::array<char, 400> fromCharacters{};
        // The filler replaces the zeros from the initialisation, which would otherwise hide a
        // missing terminator or a write too far.
        fromText.fill('#');
        fromCharacters.fill('#');
        copyToBuffer(fromText.data(), text);
        copyToBuffer(fromCharacters.data(), text.size(), text.c_str());
        for (const auto& buffer : {fromText, fromCharacters}) {
            // For length 300 this is 255: the zero then sits at index 255, and index 256 must
            // still hold '#'.
            const std::size_t copied = std::min(length, std::size_t{255});
            EXPECT_EQ(std::string(buffer.data()), text.substr(0, copied)) << length;
            EXPECT_EQ(buffer[copied + 1], '#') << "nothing behind the zero, at " << length;
        }
    }
}

TEST(CopyToBuffer, WithALengthStopsAtTheSourcesZeroOrAtTheLength)
{
    // A source buffer longer than its text, with bytes behind the zero; and a text whose
    // allocation ends at its zero, so that a read behind it is out of bounds.
    const char padded[] = {'a', 'b', 'c', '\0', 'x', 'y', 'z', '\0'};
    // Exactly four characters on the heap, three letters and the zero, so that a memory checker
    // can notice a read of a fifth.
    const auto exact = std::make_unique<char[]>(4);
    std::copy_n("abc", 4, exact.get());
    // The first two lengths, 8 and 100, lie behind the source's zero, so the zero ends the copy.
    // In the last row the length of 2 comes first, and the terminator has to be added because the
    // source has none there.
    const struct {
        const char* source;
        std::size_t length;
        std::string expected;
    } cases[] = {{padded, sizeof padded, "abc"}, {exact.get(), 100, "abc"}, {exact.get(), 2, "ab"}};
    for (const auto& [source, length, expected] : cases) {
        std::array<char, 300> buffer{};
        buffer.fill('#');
        copyToBuffer(buffer.data(), length, source);
        EXPECT_EQ(std::string(buffer.data()), expected) << length;
        // For "abc" this looks at indexes 4 to 11. Copying all 8 bytes of the padded source would
        // put 'x' at index 4.
        EXPECT_EQ(std::string(buffer.data() + expected.size() + 1, 8), "########")
            << "nothing behind the zero, at " << length;
    }
}

TEST(CopyToBuffer, ANullSourceCopiesAsTheEmptyText)
{
    // Smaller than the length of 10 passed below: with a null source the length must not matter,
    // and just one zero is written.
    std::array<char, 4> buffer{'#', '#', '#', '#'};
    copyToBuffer(buffer.data(), 10, nullptr);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
}
