// Features bound to one framekit5 parameter, against the stand-in's sample applet; their traces
// are read back from the trace-hub stand-in's log file.
#include "StandInSupport.h"
#include "framekit/FkEnumFeature.h"
#include "framekit/FkStringFeature.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace framekit_test;

namespace {

std::string readText(AdapterFeature& feature)
{
    char value[256];
    feature.read(value);
    return value;
}

// Each test logs every level into a file of its own, bound before any feature fetches its
// logger; the features die before the logging facade.
class FkFeatureTest : public ::testing::Test {
protected:
    void SetUp() override { open(runtimePath("applets/single-area-gray.dsg")); }
    void TearDown() override { close(); }

    // Also called by tests that bring their own applet. They call close() first, as SetUp has
    // already opened the sample applet and grabber_ holds one handle at a time.
    void open(const std::string& applet)
    {
        grabber_ = fk::Fk_InitEx(applet.c_str(), 0, 0);
        ASSERT_NE(grabber_, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
    }
    void close()
    {
        if (grabber_ != nullptr) {
            EXPECT_EQ(fk::Fk_FreeGrabber(grabber_), 0);
        }
        // Clearing the handle makes a second close() harmless. A test that closes early and fails
        // to open another applet still passes through TearDown, which must not free the old handle
        // again.
        grabber_ = nullptr;
    }

    // Sets up a feature with everything it needs before first use: name, access flags, parameter
    // id, grabber and DMA index. The id is looked up on the grabber that is open now, so a feature
    // must be bound after open() and not be used past close(). dmaIndex is not checked here, which
    // lets a test bind a channel that does not exist.
    template <typename Kind> std::shared_ptr<Kind> bind(const char* parameter, std::int32_t dmaIndex = 0)
    {
        auto feature = std::make_shared<Kind>();
        feature->setName(parameter);
        feature->setReadable(true);
        feature->setWriteable(true);
        feature->setAvailable(true);
        feature->setParameterId(static_cast<std::uint32_t>(fk::Fk_getParameterIdByName(grabber_, parameter)));
        feature->setFkHandle(grabber_);
        feature->setDmaIndex(dmaIndex);
        return feature;
    }
    std::string standInValue(const char* parameter)
    {
        char value[256] = {};
        std::uint32_t size = sizeof value;
        EXPECT_EQ(fk::Fk_getParameterPropertyEx(
                      grabber_, fk::Fk_getParameterIdByName(grabber_, parameter), FkPropertyValue, 0, value, &size),
            0);
        return value;
    }
    // Source and message of every trace line of the feature logger, in order.
    std::vector<std::string> traces() const
    {
        // From each matching line the text between the marker and ",source-line=" is joined with
        // what follows the first '|'. A line with source-file=features/FkStringFeature and the
        // message "Write string start" becomes "features/FkStringFeature Write string start". The
        // source line number is left out, so moving code in the features does not break the
        // comparison.
        std::istringstream file(log_.text());
        std::vector<std::string> found;
        const std::string marker = "[1] quor.Talvek.Feature: source-file=";
        for (std::string line; std::getline(file, line);) {
            const auto start = line.find(marker);
            const auto lineField = line.find(",source-line=");
            const auto message = line.find('|');
            // A line that lacks one of the three parts is skipped, which leaves out traces of
            // other loggers in the same file.
            if (start != std::string::npos && lineField != std::string::npos && message != std::string::npos)
                found.push_back(line.substr(start + marker.size(), lineField - start - marker.size()) + " "
                    + line.substr(message + 1));
        }
        return found;
    }

    test_support::TraceLog log_{"1"};
    StandInControl control_;
    FkGrabber* grabber_ = nullptr;
};

} // namespace

TEST_F(FkFeatureTest, AStringFeatureReadsAndWritesItsParameterAsText)
{
    const auto label = bind<FkStringFeature>("Label");
    EXPECT_EQ(label->getType(), FeatureType::String);
    EXPECT_EQ(readText(*label), "area scan");
    // Long, so that the whole of the host's buffer is offered for the read.
    const std::string text = "  line scan 2 " + std::string(200, 'x');
    // The text has 14 + 200 = 214 characters, including leading blanks that must survive. With its
    // zero byte it fits the 256 bytes that readText and standInValue provide.
    label->write(text.c_str());
    EXPECT_EQ(standInValue("Label"), text);
    EXPECT_EQ(readText(*label), text);
    EXPECT_EQ(failureText<std::runtime_error>([&] { label->execute(); }),
        "Execute function is not implemented for string feature.");
}

TEST_F(FkFeatureTest, AnEnumFeatureMapsItsParameterValueToFramekitsEntries)
{
    const auto trigger = bind<FkEnumFeature>("TriggerMode");
    EXPECT_EQ(trigger->getType(), FeatureType::Enumeration);
    EXPECT_EQ(readText(*trigger), "Off");
    EXPECT_EQ(trigger->getValidEnum(0), "Off");
    EXPECT_EQ(trigger->getValidEnum(1), "On");
    // The applet lists two entries, so 2 is the first position past the end and -1 the first
    // before the start; both bounds have to be checked by the feature.
    for (const int position : {2, -1})
        EXPECT_EQ(failureText<std::runtime_error>([&] { trigger->getValidEnum(position); }), "Invalid enum index!");

    trigger->write("On");
    EXPECT_EQ(standInValue("TriggerMode"), "1");
    EXPECT_EQ(readText(*trigger), "On");
    // Names are compared exactly: another case, a trailing blank or the entry's numeric value in
    // place of its name are all refused. The value is checked again afterwards to show that no
    // refused name reached the parameter.
    for (const char* name : {"on", "On ", "1"})
        EXPECT_EQ(failureText<std::runtime_error>([&] { trigger->write(name); }), "Invalid enum key!") << name;
    EXPECT_EQ(standInValue("TriggerMode"), "1");
    EXPECT_EQ(failureText<std::runtime_error>([&] { trigger->execute(); }),
        "Execute function is not implemented for enum feature.");
}

TEST_F(FkFeatureTest, AValueWithoutAnEntryCannotBeRead)
{
    close();
    const TemporaryFile applet("unmapped.dsg",
        appletText(1, 64, 48, FkFormatGray8)
            + "[parameter Mode]\nid = 20010\ntype = 1\nvalue = 5\n"
              "entries = Off=0, On=1\n");
    open(applet.path());
    const auto mode = bind<FkEnumFeature>("Mode");
    EXPECT_EQ(failureText<std::runtime_error>([&] { readText(*mode); }),
        "The parameter has a value that can not be mapped on a enum entry.");
    // The entries themselves remain available by position, as listing them does not depend on the
    // parameter's current value.
    EXPECT_EQ(mode->getValidEnum(1), "On");
}

TEST_F(FkFeatureTest, ANegativeEntryIsReadAndWrittenAsItsSignedValue)
{
    close();
    const TemporaryFile applet("negative.dsg",
        appletText(1, 64, 48, FkFormatGray8)
            + "[parameter Direction]\nid = 20010\ntype = 1\nvalue = -5\n"
              "entries = Reverse=-5, Forward=1\n");
    open(applet.path());
    const auto direction = bind<FkEnumFeature>("Direction");
    EXPECT_EQ(readText(*direction), "Reverse");
    direction->write("Forward");
    EXPECT_EQ(standInValue("Direction"), "1");
    direction->write("Reverse");
    EXPECT_EQ(standInValue("Direction"), "-5");
    EXPECT_EQ(direction->getValidEnum(0), "Reverse");
}

TEST_F(FkFeatureTest, FramekitFailuresRaiseFramekitsDescription)
{
    const struct {
        const char* parameter;
        bool enumeration;
        std::int32_t dmaIndex;
        const char* armedEntryPoint; // null: the stand-in refuses on its own
        std::function<void(AdapterFeature&)> action;
        const char* description;
    } cases[] = {
        {"Label", false, 7, nullptr, [](AdapterFeature& f) { readText(f); }, "the applet has no DMA channel 7"},
        {"Label", false, 0, "Fk_setParameter", [](AdapterFeature& f) { f.write("x"); },
            "Fk_setParameter fails as fk5sim_failNextCalls armed it"},
        {"LineGain", true, 0, nullptr, [](AdapterFeature& f) { readText(f); }, "parameter 20020 has no entries"},
        {"TriggerMode", true, 0, "Fk_setParameterWithType", [](AdapterFeature& f) { f.write("On"); },
            "Fk_setParameterWithType fails as fk5sim_failNextCalls armed it"},
        {"TriggerMode", true, 0, "Fk_getParameterPropertyEx", [](AdapterFeature& f) { f.getValidEnum(0); },
            "Fk_getParameterPropertyEx fails as fk5sim_failNextCalls armed it"},
        // A missing description reads as the empty text.
        {"Label", false, 7, "Fk_getLastErrorDescription", [](AdapterFeature& f) { readText(f); }, ""},
    };
    for (const auto& c : cases) {
        // The two branches create different types, so the first is converted to
        // shared_ptr<FkFeature> explicitly; the second then converts to it implicitly. Without
        // that the conditional expression has no common type.
        const std::shared_ptr<FkFeature> feature = c.enumeration
            ? std::shared_ptr<FkFeature>(bind<FkEnumFeature>(c.parameter, c.dmaIndex))
            : bind<FkStringFeature>(c.parameter, c.dmaIndex);
        if (c.armedEntryPoint != nullptr) {
            // Armed only after the feature is bound, and for one call, so that the failure meets
            // the action and not the preparation.
            ASSERT_EQ(control_.failNextCalls(c.armedEntryPoint, FkErrorInvalidValue, 0, 1), 0);
        }
        EXPECT_EQ(failureText<std::runtime_error>([&] { c.action(*feature); }), c.description) << c.parameter;
    }
    // Two of the cases above tried to write; the sample values "area scan" and 0 must have
    // outlived them.
    EXPECT_EQ(standInValue("Label"), "area scan");
    EXPECT_EQ(standInValue("TriggerMode"), "0");
}

TEST_F(FkFeatureTest, TracesWritesOfTextsAndReadsAndWritesOfChoices)
{
    const auto label = bind<FkStringFeature>("Label");
    const auto trigger = bind<FkEnumFeature>("TriggerMode");
    label->write("traced");
    trigger->write("On");
    readText(*trigger);
    // The name is unknown, so the write ends in an exception after its opening trace. That
    // explains why the expected list ends with a lone "WriteEnum start".
    EXPECT_THROW(trigger->write("Nowhere"), std::runtime_error);

    const std::vector<std::string> expected = {
        "features/FkStringFeature Write string start",
        "features/FkStringFeature Write string end",
        "features/FkEnumFeature WriteEnum start",
        "features/FkEnumFeature WriteEnum End",
        "features/FkEnumFeature ReadEnum start",
        "features/FkEnumFeature ReadEnum End",
        "features/FkEnumFeature WriteEnum start",
    };
    EXPECT_EQ(traces(), expected) << "a refused write writes no closing trace";
}

TEST(FkEnumEntries, ReadNoByteBeyondTheListAndStopAtARecordCutShort)
{
    // Builds one entry as framekit5 lays it out: four bytes of value in the machine's byte order,
    // then the name and a zero byte. record(0, "Off") is 4 + 3 + 1 = 8 bytes long, record(1, "On")
    // 7.
    const auto record = [](std::int32_t value, const std::string& name) {
        std::string bytes(sizeof value, '\0');
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes + name + '\0';
    };
    // The end mark is the bare value -1 without a name, so the zero byte that record() appends is
    // cut off. An entry can therefore not have the value -1.
    const std::string end = record(-1, "").substr(0, 4);
    const std::string twoEntries = record(0, "Off") + record(1, "On");
    const std::vector<FkEnumEntry> both = {{0, "Off"}, {1, "On"}};
    const std::vector<FkEnumEntry> first = {{0, "Off"}};
    // The cut cases shorten the second record, of 7 bytes: 6 bytes keep the value and the name but
    // lose the zero byte, 3 bytes do not even hold the value. In both, the complete first entry
    // must still be returned. An empty name is a valid entry and does not end the list.
    const std::pair<std::string, std::vector<FkEnumEntry>> cases[] = {
        {twoEntries + end, both},
        {twoEntries, both}, // no end mark
        {record(0, "Off") + record(1, "On").substr(0, 6), first}, // a name without its zero byte
        {record(0, "Off") + record(1, "On").substr(0, 3), first}, // a value cut short
        {end + record(0, "Off"), {}}, // nothing after the end mark
        {record(7, "") + end, {{7, ""}}},
        {record(-5, "Reverse") + end, {{-5, "Reverse"}}},
        {"", {}},
    };
    for (const auto& [list, entries] : cases) {
        // Exactly as many bytes as the list, so that the address sanitizer sees any read beyond.
        const auto exact = std::make_unique<char[]>(list.size());
        std::memcpy(exact.get(), list.data(), list.size());
        EXPECT_EQ(parseFkEnumEntries(std::string_view(exact.get(), list.size())), entries) << list.size();
    }
}
