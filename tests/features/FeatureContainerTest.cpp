/*
 * Fills containers with small features of the various kinds and uses them as a host would, by name
 * or by position. One half covers the container itself: order, merging, shared features and
 * refused duplicates. The other half covers failures. A container call first looks up the name,
 * then passes the call to the feature, and on the way back puts the name of the operation around
 * the adapter's own exception while letting others through. The failure tests therefore compare
 * both the text and the type of what was raised.
 */
#include "features/FeatureContainer.h"
#include "features/BooleanFeature.h"
#include "features/CommandFeature.h"
#include "features/EnumerationFeature.h"
#include "features/HostTextBuffer.h"
#include "features/NumberFeature.h"
#include "features/ProxyFeature.h"
#include "features/StringFeature.h"
#include "features/XAVException.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds any kind of feature with the three flags on by default, so a test names just the flags it
// wants off. The description is derived from the name: "Key" gets "about Key".
template <typename Kind>
std::shared_ptr<Kind> makeFeature(
    const std::string& name, bool readable = true, bool writeable = true, bool available = true)
{
    auto feature = std::make_shared<Kind>();
    feature->setName(name);
    feature->setDescription("about " + name);
    feature->setReadable(readable);
    feature->setWriteable(writeable);
    feature->setAvailable(available);
    return feature;
}

std::shared_ptr<FeatureContainer> containerOf(const std::vector<std::string>& names)
{
    auto container = std::make_shared<FeatureContainer>();
    for (const std::string& name : names)
        container->addFeature(makeFeature<StringFeature>(name));
    return container;
}

// Walks the positions from 0 up to the count, so it shows gaps and order as a host that enumerates
// features would meet them.
std::vector<std::string> namesByPosition(const FeatureContainer& container)
{
    std::vector<std::string> names;
    for (std::uint32_t position = 0; position < container.getFeatureCount(); ++position)
        names.push_back(container.getFeatureName(position));
    return names;
}

// The exception's type matters beside its text, because the container rewords one type and not the
// other.
enum class Raised { Adapter, Runtime, Nothing };

struct Failure {
    std::string text;
    Raised raised = Raised::Nothing;
};

// Turns a call into a comparable result. A call that does not throw gives an empty text and
// Nothing; an exception that matches neither handler, such as the std::logic_error of a duplicate
// name, passes through to the test.
Failure failureOf(const std::function<void()>& call)
{
    try {
        // Handlers are tried from the top, so an XAVException counts as Adapter whatever its base
        // class is. Keep this handler first.
        call();
    } catch (const XAVException& failure) {
        return {failure.what(), Raised::Adapter};
    } catch (const std::runtime_error& failure) {
        return {failure.what(), Raised::Runtime};
    }
    return {};
}

} // namespace

TEST(FeatureContainer, ListsFeaturesInTheOrderOfAddingAndAppendsMergedOnesInTheirOrder)
{
    auto channel = containerOf({"A", "B", "C"});
    EXPECT_EQ(namesByPosition(*channel), (std::vector<std::string>{"A", "B", "C"}));
    // Positions start at 0, so with three features 3 is the first one out of range.
    EXPECT_EQ(failureOf([&] { channel->getFeatureName(3); }).text, "Cannot find feature with the given index");

    // "Y" goes in before "X", so a container that sorted by name would be found out after the
    // merge.
    auto part = containerOf({"Y", "X"});
    channel->addFeatures(part);
    EXPECT_EQ(namesByPosition(*channel), (std::vector<std::string>{"A", "B", "C", "Y", "X"}));
    // Compares pointers, not names: both containers must hold the very same object.
    EXPECT_EQ(channel->getFeatureByIndex(3), part->getFeature("Y")) << "merged features are shared, not copied";

    // The container is a temporary that dies at the end of this statement, so the weak pointer has
    // already expired when it is passed on.
    std::weak_ptr<FeatureContainer> gone = containerOf({"Z"});
    channel->addFeatures(gone);
    EXPECT_EQ(channel->getFeatureCount(), 5u) << "a container that no longer exists adds nothing";
}

TEST(FeatureContainer, AFeatureSeenThroughTwoContainersIsOneObjectWithOneNotification)
{
    auto part = std::make_shared<FeatureContainer>();
    auto number = makeFeature<NumberFeature<std::uint64_t>>("BufferCount");
    int notifications = 0;
    auto observer = std::make_shared<FeatureObserverCallback>();
    observer->setCallback([&](AdapterFeature*) { ++notifications; });
    // Registered on the feature before any container holds it; the observer belongs to the
    // feature, so the merge neither loses nor doubles it.
    number->addObserver(observer);
    part->addFeature(number);
    auto channel = containerOf({"First"});
    channel->addFeatures(part);

    // Written through one container and read back through the other: the "3" can only arrive if
    // both reach the same feature.
    channel->writeValue("BufferCount", "3");
    std::array<char, kHostTextBufferSize> buffer{};
    part->readValue("BufferCount", buffer.data());
    EXPECT_STREQ(buffer.data(), "3");
    EXPECT_EQ(notifications, 1);
}

TEST(FeatureContainer, RefusesASecondFeatureUnderAHeldNameAndStaysAsItWas)
{
    auto channel = containerOf({"A", "B"});
    EXPECT_THROW(channel->addFeature(makeFeature<StringFeature>("B")), std::logic_error);
    // "C" is new and comes first, "A" is already held. A merge that added names as it went would
    // fail at "A" with "C" left behind, so the names have to be checked before the first one is
    // added, or the additions undone.
    auto part = containerOf({"C", "A"});
    EXPECT_THROW(channel->addFeatures(part), std::logic_error);
    // Merging a container into itself is refused like any other duplicate, since its names are all
    // held already.
    EXPECT_THROW(channel->addFeatures(channel), std::logic_error);
    EXPECT_EQ(namesByPosition(*channel), (std::vector<std::string>{"A", "B"})) << "a refused merge adds nothing";
}

TEST(FeatureContainer, AnswersTheAttributeCodesAndTheTypeAfterFindingTheName)
{
    auto channel = std::make_shared<FeatureContainer>();
    channel->addFeature(makeFeature<StringFeature>("Key", true, false));
    channel->addFeature(makeFeature<ProxyFeature>("Proxy"));
    EXPECT_EQ(channel->getFeatureAttr("Key", FeatureAttribute::Description), "about Key");
    EXPECT_EQ(channel->getFeatureAttr("Key", FeatureAttribute::Readable), "True");
    EXPECT_EQ(channel->getFeatureAttr("Key", FeatureAttribute::Writeable), "False");
    // Reserved is a known code with an empty answer, unlike 0 and 5 below, which are refused as
    // unknown.
    EXPECT_EQ(channel->getFeatureAttr("Key", FeatureAttribute::Reserved), "");
    for (const std::uint32_t code : {0u, 5u})
        EXPECT_EQ(failureOf([&] { channel->getFeatureAttr("Key", FeatureAttribute{code}); }).text,
            "Attribute type is unknown.");
    // Name and code are both wrong here, and the name is reported: the lookup runs before the code
    // is looked at.
    EXPECT_EQ(failureOf([&] { channel->getFeatureAttr("Nobody", FeatureAttribute{0}); }).text,
        "Cannot find feature with the name: Nobody");
    EXPECT_EQ(channel->getFeatureType("Key"), FeatureType::String);
    EXPECT_EQ(channel->getFeatureType("Proxy"), FeatureType::NotSet);
}

// Every refusal of the feature model as the host receives it: the adapter's own exception
// reworded by the operation, every other one and the name lookup unchanged.
TEST(FeatureContainer, RewordsOnlyTheAdaptersOwnExceptionOfAReadWriteOrExecute)
{
    FeatureContainer channel;
    channel.addFeature(makeFeature<StringFeature>("Text"));
    // A string feature like "Text", but not available. Executing it reports the availability while
    // executing "Text" reports the missing function, so the availability check comes first.
    channel.addFeature(makeFeature<StringFeature>("Hidden", true, true, false));
    // Available but neither readable nor writeable, so the refusal is down to the access flags
    // alone.
    channel.addFeature(makeFeature<StringFeature>("Locked", false, false));
    channel.addFeature(makeFeature<CommandFeature>("Command"));
    channel.addFeature(makeFeature<ProxyFeature>("Proxy"));
    channel.addFeature(makeFeature<BooleanFeature>("Boolean"));
    channel.addFeature(makeFeature<NumberFeature<std::int32_t>>("Number"));
    auto choice = makeFeature<EnumerationFeature>("Choice");
    choice->addEntry("NewestOnly", 0);
    // No entry has the value 7, so a read gets past the access checks and fails in the mapping.
    choice->setValue(7);
    channel.addFeature(choice);

    std::array<char, kHostTextBufferSize> buffer{};
    char* value = buffer.data();
    struct Case {
        std::function<void()> call;
        std::string text;
        Raised raised;
    };
    // Adapter rows of a read, write or execute carry the operation in front and the original text
    // in brackets; Runtime rows keep their text as it is. The failed name lookup and getValidEnum
    // on "Text" are Adapter rows without that wrapping. The last row asks for position 8 of eight
    // features, one past the end.
    const Case cases[] = {
        {[&] { channel.readValue("Nobody", value); }, "Cannot find feature with the name: Nobody", Raised::Adapter},
        {[&] { channel.readValue("Text", nullptr); }, "Feature could not be read. (Val is an invalid pointer)",
            Raised::Adapter},
        {[&] { channel.writeValue("Text", nullptr); }, "Feature could not be written. (Val is an invalid pointer)",
            Raised::Adapter},
        {[&] { channel.readValue("Locked", value); }, "Feature could not be read. (Feature is not readable.)",
            Raised::Adapter},
        {[&] { channel.writeValue("Locked", "x"); }, "Feature could not be written. (Feature is not writeable.)",
            Raised::Adapter},
        {[&] { channel.readValue("Hidden", value); }, "Feature could not be read. (Feature is not available.)",
            Raised::Adapter},
        {[&] { channel.executeCommand("Hidden"); }, "Command could not be executed. (Feature is not available.)",
            Raised::Adapter},
        {[&] { channel.executeCommand("Text"); }, "Execute function is not implemented for string feature.",
            Raised::Runtime},
        {[&] { channel.readValue("Command", value); }, "Read function is not implemented for command feature.",
            Raised::Runtime},
        {[&] { channel.writeValue("Command", "x"); }, "Write function is not implemented for command feature.",
            Raised::Runtime},
        {[&] { channel.executeCommand("Command"); }, "No function is defined for the command.", Raised::Runtime},
        {[&] { channel.readValue("Proxy", value); }, "Feature could not be read. (This function is not implemented.)",
            Raised::Adapter},
        {[&] { channel.writeValue("Proxy", "x"); }, "Feature could not be written. (This function is not implemented.)",
            Raised::Adapter},
        {[&] { channel.executeCommand("Proxy"); }, "Command could not be executed. (This function is not implemented.)",
            Raised::Adapter},
        {[&] { channel.executeCommand("Boolean"); }, "Execute function is not implemented for bool feature.",
            Raised::Runtime},
        {[&] { channel.writeValue("Number", "abc"); },
            "Feature could not be written. (Cannot parse char array to a number value)", Raised::Adapter},
        {[&] { channel.executeCommand("Number"); }, "Execute function is not implemented for int feature.",
            Raised::Runtime},
        {[&] { channel.readValue("Choice", value); },
            "The parameter has a value that can not be mapped on a enum entry.", Raised::Runtime},
        {[&] { channel.writeValue("Choice", "newestonly"); }, "Invalid enum key!", Raised::Runtime},
        {[&] { channel.executeCommand("Choice"); }, "Execute function is not implemented for enum feature.",
            Raised::Runtime},
        {[&] { channel.getValidEnum("Choice", 1); }, "Invalid enum index!", Raised::Runtime},
        {[&] { channel.getValidEnum("Text", 0); }, "Feature is not a valid enum type.", Raised::Adapter},
        {[&] { channel.getFeatureByIndex(8); }, "Cannot find feature with the given index", Raised::Runtime},
    };
    for (const Case& c : cases) {
        const Failure failure = failureOf(c.call);
        EXPECT_EQ(failure.text, c.text);
        EXPECT_EQ(failure.raised, c.raised) << c.text;
    }
    // Reads and writes on "Choice" were among the cases; had "newestonly" been matched without
    // regard to case, the value would now be 0.
    EXPECT_EQ(choice->getValue(), 7) << "no failure changes a value";
}
