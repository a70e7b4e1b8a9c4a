/*
 * Checks both ways of reading an environment variable, as a copy into the caller's buffer and as a
 * pointer, with one variable set and one removed.
 */
#include "platform/os.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace os = quor::templates::platform::os;
using test_support::ScopedEnvironment;

TEST(Environment, ACopyThatFitsGivesTheLengthAndOneThatDoesNotGivesTheSizeNeeded)
{
    ScopedEnvironment set("QT_ENVIRONMENT_TEST", "abcd");
    ScopedEnvironment unset("QT_ENVIRONMENT_TEST_UNSET", std::nullopt);
    struct Case {
        std::size_t size;
        std::size_t result;
    };
    // "abcd" needs five bytes with its terminating zero.
    for (const Case& c : {Case{64, 4}, Case{5, 4}, Case{4, 5}, Case{1, 5}}) {
        char buffer[64] = "untouched";
        EXPECT_EQ(os::getEnvironmentVariable("QT_ENVIRONMENT_TEST", buffer, c.size), c.result) << c.size;
        // A result below the size is the text's length, such as 4 for 5 bytes. Otherwise it is the
        // size needed, 5 for 4 bytes, and the buffer's content is left unchecked.
        if (c.result < c.size) {
            EXPECT_STREQ(buffer, "abcd") << c.size;
        }
    }
    char buffer[8];
    EXPECT_EQ(os::getEnvironmentVariable("QT_ENVIRONMENT_TEST_UNSET", buffer, sizeof buffer), 0u);
    EXPECT_STREQ(os::getEnvironment("QT_ENVIRONMENT_TEST"), "abcd");
    EXPECT_EQ(os::getEnvironment("QT_ENVIRONMENT_TEST_UNSET"), nullptr);
}
