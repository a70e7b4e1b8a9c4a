// Runs inside the runtime tree, so that the traces reach the trace-hub stand-in's log file.
#include "features/EnumerationFeature.h"
#include "features/HostTextBuffer.h"
#include "logging/Logging.h"
#include "platform/os.h"
#include "support/Environment.h"

#include "support/FailureText.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

using test_support::ScopedEnvironment;

namespace {

std::string readText(AdapterFeature& feature)
{
    // read() is handed a bare pointer without a size, so the caller has to provide the full
    // kHostTextBufferSize.
    std::array<char, kHostTextBufferSize> buffer{};
    feature.read(buffer.data());
    return buffer.data();
}

// Each test logs every level into a file of its own and runs within one controller use; the
// features die before the logging facade.
class EnumerationFeatureTest : public ::testing::Test {
protected:
    EnumerationFeatureTest()
    {
        // No value is set here, so a test that does not set one reads entry 0, "NewestOnly".
        strategy_ = std::make_shared<EnumerationFeature>();
        strategy_->setReadable(true);
        strategy_->setWriteable(true);
        strategy_->setAvailable(true);
        // Not in value order, as the acquisition engine adds them.
        strategy_->addEntry("OldestFirstOverwrite", 1);
        strategy_->addEntry("NewestOnly", 0);
        strategy_->addEntry("OldestFirst", 2);
    }

    std::string logText() const { return log_.text(); }

    // Must stay in front of strategy_: members are destroyed in reverse order, and this puts the
    // feature's end before that of the log.
    test_support::TraceLog log_{"1"};
    std::shared_ptr<EnumerationFeature> strategy_;
};

} // namespace

TEST_F(EnumerationFeatureTest, GivesTheEntryNameOfAValueNotOfAPosition)
{
    EXPECT_EQ(strategy_->getType(), FeatureType::Enumeration);
    // By position this would be "OldestFirstOverwrite", which was added first; the argument is
    // compared with the entry's value.
    EXPECT_EQ(strategy_->getValidEnum(0), "NewestOnly");
    EXPECT_EQ(strategy_->getValidEnum(1), "OldestFirstOverwrite");
    EXPECT_EQ(strategy_->getValidEnum(2), "OldestFirst");
    for (const int index : {3, -1})
        EXPECT_EQ(test_support::failureText<std::runtime_error>([&] { strategy_->getValidEnum(index); }),
            "Invalid enum index!");

    // With gaps between the values the difference is plainer still: 0 is a valid position here but
    // no entry's value, so it is refused.
    EnumerationFeature sparse;
    sparse.addEntry("Five", 5);
    sparse.addEntry("Nine", 9);
    EXPECT_EQ(test_support::failureText<std::runtime_error>([&] { sparse.getValidEnum(0); }), "Invalid enum index!");
    EXPECT_EQ(sparse.getValidEnum(5), "Five");
    EXPECT_EQ(sparse.getValidEnum(9), "Nine");
}

TEST_F(EnumerationFeatureTest, WritesSelectAnEntryByItsExactNameAndCallTheObserverOnce)
{
    int notifications = 0;
    auto observer = std::make_shared<FeatureObserverCallback>();
    observer->setCallback([&](AdapterFeature*) { ++notifications; });
    strategy_->addObserver(observer);
    // Starts from 1, so that a refused write, which must leave 1, can be told from the accepted
    // one, which sets 0. The setter does not notify, so the count is still zero.
    strategy_->setValue(1);

    EXPECT_EQ(
        test_support::failureText<std::runtime_error>([&] { strategy_->write("newestonly"); }), "Invalid enum key!");
    // The trailing blank is part of the name: input is not trimmed, just as the lower-case
    // spelling above is not matched.
    EXPECT_EQ(
        test_support::failureText<std::runtime_error>([&] { strategy_->write("NewestOnly "); }), "Invalid enum key!");
    EXPECT_EQ(strategy_->getValue(), 1);
    EXPECT_EQ(notifications, 0);

    strategy_->write("NewestOnly");
    EXPECT_EQ(strategy_->getValue(), 0);
    EXPECT_EQ(readText(*strategy_), "NewestOnly");
    EXPECT_EQ(notifications, 1);
}

TEST_F(EnumerationFeatureTest, AReadOfAValueWithoutEntryFails)
{
    // Readable and available let the read past the access checks, so it fails in the lookup:
    // without entries, no value has a name.
    EnumerationFeature empty;
    empty.setReadable(true);
    empty.setAvailable(true);
    EXPECT_EQ(test_support::failureText<std::runtime_error>([&] { readText(empty); }),
        "The parameter has a value that can not be mapped on a enum entry.");
}

TEST_F(EnumerationFeatureTest, AnEntryAddedAgainReplacesOnlyTheKeyItShares)
{
    // Names and values are looked up separately. The name now leads to 5 instead of 0, while value
    // 0 was not added again and keeps its text, so both values read as "NewestOnly".
    strategy_->addEntry("NewestOnly", 5);
    EXPECT_EQ(strategy_->getValidEnum(0), "NewestOnly") << "the old value keeps its name";
    EXPECT_EQ(strategy_->getValidEnum(5), "NewestOnly");
    strategy_->write("NewestOnly");
    EXPECT_EQ(strategy_->getValue(), 5);
}

TEST_F(EnumerationFeatureTest, TracesReadsAndWritesAtTheirSourceLines)
{
    strategy_->write("OldestFirst");
    EXPECT_EQ(readText(*strategy_), "OldestFirst");
    // The setter takes a value that has no entry without complaint; the mistake comes to light at
    // the next read.
    strategy_->setValue(9);
    EXPECT_THROW(readText(*strategy_), std::runtime_error);

    const std::string prefix = "[1] quor.Talvek.Feature: source-file=features/EnumerationFeature,source-line=";
    // The writes and reads run on the test's own thread, so one id fits all expected lines.
    const std::string thread = ",thread-id=" + std::to_string(quor::templates::platform::os::currentThreadId()) + "|";
    std::string expected;
    // The numbers are source lines of features/EnumerationFeature, so moving its trace statements
    // means changing them here. The order follows the calls above: write 44 and 52, successful
    // read 32 and 39, failed read 32 alone.
    for (const auto& [line, message] : {std::pair{44, "WriteEnum start"}, std::pair{52, "WriteEnum End"},
             std::pair{32, "ReadEnum start"}, std::pair{39, "ReadEnum End"}, std::pair{32, "ReadEnum start"}})
        expected += prefix + std::to_string(line) + thread + message + "\n";
    // Drop the time stamps in front of every line.
    std::string traces;
    std::istringstream lines(logText());
    // Lines of other loggers or levels are skipped. The rest are cut from the level mark on, and
    // the newline that getline removed is put back.
    for (std::string line; std::getline(lines, line);)
        if (const auto start = line.find("[1] quor.Talvek.Feature:"); start != std::string::npos)
            traces += line.substr(start) + "\n";
    EXPECT_EQ(traces, expected) << "the failed read writes no closing trace";
}

TEST_F(EnumerationFeatureTest, TwoHostThreadsMayReadAtOnceAndFetchTheLoggerSafely)
{
    // About the first fetch of the feature's logger, which both reads race for; the traces
    // themselves stay below the threshold.
    ScopedEnvironment quiet("TRACE_HUB_LEVELS", "5");
    // Each thread fills a string of its own, so the feature and its logger are all that the two
    // reads share.
    std::string first;
    std::string second;
    std::thread other([&] { first = readText(*strategy_); });
    second = readText(*strategy_);
    // The join has to come before the checks: until then the other thread may still be writing to
    // first.
    other.join();
    EXPECT_EQ(first, "NewestOnly");
    EXPECT_EQ(second, "NewestOnly");
    // Compares addresses: whichever thread fetched first, the feature must end up with the one
    // logger that the facade hands out under this name.
    EXPECT_EQ(&strategy_->getLogger(), &quor::tools::logging::Logging::instance()->getLogger("quor.Talvek.Feature"));
}
