/*
 * Checks the conversion between texts and numbers in NumberFeature and in the free function
 * charArrayToNumber. For each value type, expectParsing() joins the shared cases with the type's
 * own and gives every case a fresh feature, which it writes and then reads back. Both ways of
 * converting refuse the same kinds of text, but the feature raises XAVException and the function
 * std::runtime_error, with slightly different messages. The last test reads a 64-bit value as text
 * while another thread keeps setting it.
 */
#include "features/NumberFeature.h"
#include "features/HostTextBuffer.h"
#include "features/ValueText.h"
#include "features/XAVException.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A text written into a number feature that held 7, and what it reads back then; none: the
// write fails and 7 stays.
struct ParseCase {
    const char* text;
    std::optional<std::string> readBack;
};

// The cases every value type shares.
const std::vector<ParseCase> kCommonCases = {
    {" 42", "42"},
    {"\t\n\v\f\r 42", "42"},
    {"42abc", "42"},
    {"+42", "42"},
    {"0x10", "0"},
    {"007", "7"},
    {"abc", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"-", std::nullopt},
    {"+-1", std::nullopt},
    {"- 1", std::nullopt},
};

template <typename Value> void expectParsing(const std::vector<ParseCase>& typeCases)
{
    std::vector<ParseCase> cases = kCommonCases;
    cases.insert(cases.end(), typeCases.begin(), typeCases.end());
    for (const ParseCase& c : cases) {
        NumberFeature<Value> feature;
        feature.setReadable(true);
        feature.setWriteable(true);
        feature.setAvailable(true);
        feature.setValue(7);
        if (c.readBack) {
            // This write stands outside the try block, so an unexpected exception ends the whole
            // table and not just this case.
            feature.write(c.text);
        } else {
            try {
                feature.write(c.text);
                ADD_FAILURE() << "'" << c.text << "' must not parse";
            } catch (const XAVException& failure) {
                EXPECT_STREQ(failure.what(), "Cannot parse char array to a number value");
            }
        }
        std::array<char, kHostTextBufferSize> buffer{};
        feature.read(buffer.data());
        // For a refused text the expected value falls back to 7, which proves that a failed write
        // leaves the old value in place.
        EXPECT_EQ(buffer.data(), c.readBack.value_or("7")) << "'" << c.text << "'";
    }
}

} // namespace

TEST(NumberFeature, ParsesSigned32BitTexts)
{
    expectParsing<std::int32_t>({
        {"-42", "-42"},
        {"2147483647", "2147483647"},
        {"2147483648", std::nullopt},
        {"-2147483648", "-2147483648"},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    });
}

TEST(NumberFeature, ParsesUnsigned32BitTextsAndTakesMinusModulo2To32)
{
    // The digits must fit the type before the minus is applied. -4294967295 becomes 4294967296 -
    // 4294967295 = 1, while -4294967296 fails because 4294967296 is already too large.
    expectParsing<std::uint32_t>({
        {"4294967295", "4294967295"},
        {"4294967296", std::nullopt},
        {"-1", "4294967295"},
        {"-4294967295", "1"},
        {"-4294967296", std::nullopt},
    });
}

TEST(NumberFeature, ParsesUnsigned64BitTextsAndTakesMinusModulo2To64)
{
    expectParsing<std::uint64_t>({
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", std::nullopt},
        {"-1", "18446744073709551615"},
    });
}

TEST(NumberFeature, ReportsTheIntegerTypeAndStartsAtZero)
{
    NumberFeature<std::uint64_t> feature;
    EXPECT_EQ(feature.getType(), FeatureType::Integer);
    EXPECT_EQ(feature.getValue(), 0u);
}

TEST(CharArrayToNumber, ConvertsByTheSameRulesAndRaisesARuntimeError)
{
    EXPECT_EQ(charArrayToNumber("17"), 17);
    EXPECT_EQ(charArrayToNumber(" -2147483648 rest"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(charArrayToNumber<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // The cast gives all three elements the type const char*; a bare nullptr would keep the list's
    // element type from being deduced.
    for (const char* text : {"a", "2147483648", static_cast<const char*>(nullptr)}) {
        try {
            charArrayToNumber(text);
            ADD_FAILURE() << (text != nullptr ? text : "null") << " must not convert";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "Cannot parse char array to number value");
        }
    }
    EXPECT_THROW(charArrayToNumber<std::int64_t>("9223372036854775808"), std::runtime_error);
}

// The frame counter: the frame grabber's thread counts while a host thread reads the text.
TEST(NumberFeature, AHostReadsWholeValuesWhileAnotherThreadSetsThem)
{
    constexpr int kReads = 2000;
    // Values whose two 32-bit halves are equal, so that a torn read would show.
    constexpr std::uint64_t kHigh = std::uint64_t{1} << 32;
    NumberFeature<std::uint64_t> counter;
    counter.setReadable(true);
    counter.setAvailable(true);
    std::atomic<int> reads{0};
    // The callback thread alone changes this plain variable, and the test reads it after join(),
    // so it needs no atomic.
    std::uint64_t last = 0;
    std::thread callbackThread([&] {
        while (reads.load() < kReads) {
            ++last;
            // For last = 3 the value is 3 * 2^32 + 3 = 12884901891; dividing by 2^32 gives 3 and
            // leaves 3, so equal halves mark a whole value.
            counter.setValue(last * kHigh + last);
        }
    });
    std::uint64_t previous = 0;
    bool ordered = true;
    bool whole = true;
    std::array<char, kHostTextBufferSize> buffer{};
    // The same counter ends both loops: once it reaches kReads, the callback thread stops setting
    // values too.
    for (; reads.load() < kReads; ++reads) {
        counter.read(buffer.data());
        const std::uint64_t seen = charArrayToNumber<std::uint64_t>(buffer.data());
        whole = whole && seen / kHigh == seen % kHigh;
        // The values set only grow, so a later read may repeat a value but must not go back. A
        // read before the first set gives 0, which passes both checks.
        ordered = ordered && seen >= previous;
        previous = seen;
    }
    callbackThread.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(counter.getValue(), last * kHigh + last);
}
