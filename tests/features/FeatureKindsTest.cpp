/*
 * Tests the string, command, proxy and boolean features through the calls a host makes: read,
 * write and execute. Each test gets its feature from accessible(), which sets the three access
 * flags before use. Where the text form matters, readText() lets the feature fill a buffer of
 * kHostTextBufferSize characters and returns it as a string.
 */
#include "features/BooleanFeature.h"
#include "features/CommandFeature.h"
#include "features/HostTextBuffer.h"
#include "features/ProxyFeature.h"
#include "features/StringFeature.h"
#include "features/XAVException.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace {

template <typename Kind> std::shared_ptr<Kind> accessible()
{
    auto feature = std::make_shared<Kind>();
    feature->setReadable(true);
    feature->setWriteable(true);
    feature->setAvailable(true);
    return feature;
}

template <typename Kind> std::string readText(Kind& feature)
{
    // The array starts zeroed, so a read that stores nothing gives an empty text.
    std::array<char, kHostTextBufferSize> buffer{};
    feature.read(buffer.data());
    return buffer.data();
}

} // namespace

TEST(StringFeature, KeepsAWrittenTextWholeAndReadsBackAtMost255Characters)
{
    auto text = accessible<StringFeature>();
    EXPECT_EQ(text->getType(), FeatureType::String);
    // With 300 characters the stored value and the text read back must differ: getValue() keeps
    // all 300, read() ends after 255.
    const std::string longText(300, 'k');
    text->write(longText.c_str());
    EXPECT_EQ(text->getValue(), longText);
    EXPECT_EQ(readText(*text), longText.substr(0, 255));
    text->write("");
    EXPECT_EQ(text->getValue(), "");
}

TEST(CommandFeature, RunsItsCommandOncePerExecute)
{
    auto command = accessible<CommandFeature>();
    EXPECT_EQ(command->getType(), FeatureType::Command);
    int runs = 0;
    command->setCommand([&] { ++runs; });
    command->execute();
    command->execute();
    EXPECT_EQ(runs, 2);
    // A null command leaves nothing to call, and execute() lets the exception of the empty
    // std::function through.
    command->setCommand(nullptr);
    EXPECT_THROW(command->execute(), std::bad_function_call);
}

TEST(ProxyFeature, HandsTheCallersOwnPointersToItsFunctionsAndHasNoTypeUntilGivenOne)
{
    auto proxy = accessible<ProxyFeature>();
    EXPECT_EQ(proxy->getType(), FeatureType::NotSet);
    proxy->setType(FeatureType::Float);
    EXPECT_EQ(proxy->getType(), FeatureType::Float);

    std::array<char, kHostTextBufferSize> buffer{};
    const char* written = "2.5";
    char* readInto = nullptr;
    const char* writtenSeen = nullptr;
    int executions = 0;
    proxy->setReadFunction([&](char* value) { readInto = value; });
    proxy->setWriteFunction([&](const char* value) { writtenSeen = value; });
    proxy->setExecuteFunction([&] { ++executions; });
    proxy->read(buffer.data());
    proxy->write(written);
    proxy->execute();
    // Two char pointers compare by address here, so a copy with equal text would fail.
    EXPECT_EQ(readInto, buffer.data());
    EXPECT_EQ(writtenSeen, written);
    EXPECT_EQ(executions, 1);
    proxy->setWriteFunction(nullptr);
    EXPECT_THROW(proxy->write(written), std::bad_function_call);
}

TEST(BooleanFeature, BecomesTrueOnlyForExactlyTrue)
{
    auto flag = accessible<BooleanFeature>();
    EXPECT_EQ(flag->getType(), FeatureType::Boolean);
    EXPECT_EQ(readText(*flag), "False");
    for (const char* text : {"true", "TRUE", "True ", " True", "1", ""}) {
        // Starting from true shows that the write itself turned the flag false.
        flag->setValue(true);
        flag->write(text);
        EXPECT_FALSE(flag->getValue()) << "'" << text << "'";
    }
    flag->write("True");
    EXPECT_TRUE(flag->getValue());
    EXPECT_EQ(readText(*flag), "True");
}
