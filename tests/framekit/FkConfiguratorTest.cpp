// Grabber-parameter access by name against the framekit5 stand-in, through the configurator's
// features as the host reaches them.
#include "framekit/FkConfigurator.h"
#include "StandInSupport.h"
#include "features/XAVException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using namespace framekit_test;

namespace {

// One parameter of every framekit5 type, none restricted to entries, and two DMA channels of
// different widths: the configurator serves the second, so that a value of the first shows.
constexpr std::uint32_t kDma = 1;
// The numbers are picked so that a wrong conversion shows. -9000000000 does not fit 32 bits,
// 18000000000000000000 lies above the signed 64-bit maximum of 9223372036854775807, and 0.25 has
// an exact binary form, so its text needs no rounding. The widths 640 and 320 tell which DMA
// channel answered.
constexpr const char* kAppletText = R"(framekit5 applet 1
name = ParameterApplet
[process 0]
dma = 0 1
camera-ports = 0
[dma 0]
width = 640
[dma 1]
width = 320
[parameter Int32Value]
id = 30010
type = 1
value = -5
[parameter UInt32Value]
id = 30020
type = 2
value = 7
[parameter Int64Value]
id = 30030
type = 3
value = -9000000000
[parameter UInt64Value]
id = 30040
type = 4
value = 18000000000000000000
[parameter DoubleValue]
id = 30050
type = 5
value = 0.25
[parameter TextValue]
id = 30060
type = 6
value = area scan
[parameter SizeValue]
id = 30070
type = 7
value = 4096
)";

// What a call raised: its type and text.
struct Outcome {
    enum class Kind { Nothing, AdapterException, RuntimeError, Other } kind;
    std::string text;
};

// The handlers are tried in order, so an XAVException is classed as AdapterException even if it
// also counts as a std::runtime_error. RuntimeError therefore means that the adapter's own
// exception type was not involved, which the conversion tests rely on. Something thrown that fits
// none of the three handlers passes through to the test framework.
Outcome outcomeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const XAVException& error) {
        return {Outcome::Kind::AdapterException, error.what()};
    } catch (const std::runtime_error& error) {
        return {Outcome::Kind::RuntimeError, error.what()};
    } catch (const std::exception& error) {
        return {Outcome::Kind::Other, error.what()};
    }
    return {Outcome::Kind::Nothing, {}};
}

// Each test gets a grabber of its own, a port for channel kDma and a configurator bound to that
// port. The port is owned here by a shared pointer, and a test may drop the port or the
// configurator early, since the resets in TearDown do nothing on an empty pointer.
class FkConfiguratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grabber_ = fk::Fk_InitEx(applet_.path().c_str(), 0, 0);
        ASSERT_NE(grabber_, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
        port_ = DmaPort::create(kDma, grabber_);
        configurator_ = std::make_unique<FkConfigurator>();
        configurator_->setDmaPort(port_);
        // The configurator hands out a weak pointer. Locking it makes the fixture a co-owner of
        // the container, so the features can still be called after configurator_ has been reset.
        features_ = configurator_->getFeatures().lock();
    }
    void TearDown() override
    {
        features_.reset();
        configurator_.reset();
        port_.reset();
        // TearDown also runs after a failed assertion in SetUp, when no grabber was opened. The
        // objects that work on the grabber are released above, before the handle they use becomes
        // invalid.
        if (grabber_ != nullptr) {
            EXPECT_EQ(fk::Fk_FreeGrabber(grabber_), 0);
        }
    }

    // The string is built up to the first zero byte, so this depends on readValue terminating what
    // it puts into the 256 bytes. Exceptions are let through, which lets outcomeOf classify a
    // refused read.
    std::string read(const char* feature)
    {
        char value[256];
        features_->readValue(feature, value);
        return value;
    }
    void write(const char* feature, const char* value) { features_->writeValue(feature, value); }
    // The value as framekit5 itself gives it for a DMA channel, past the configurator.
    std::string standInValue(const char* parameter, std::uint32_t dma = kDma)
    {
        // The buffer starts zeroed, so a failed query yields an empty text next to its reported
        // failure. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
        // returns a value.
        char value[256] = {};
        std::uint32_t size = sizeof value;
        const std::int32_t id = fk::Fk_getParameterIdByName(grabber_, parameter);
        EXPECT_EQ(fk::Fk_getParameterPropertyEx(grabber_, id, FkPropertyValue, dma, value, &size), 0) << parameter;
        return value;
    }

    // Members are constructed in this order before SetUp runs and destroyed in reverse after
    // TearDown. The applet file is thus on disk when Fk_InitEx opens it and is still there when
    // the grabber is freed.
    StandInControl control_;
    TemporaryFile applet_{"parameters.dsg", kAppletText};
    FkGrabber* grabber_ = nullptr;
    std::shared_ptr<DmaPort> port_;
    std::unique_ptr<FkConfigurator> configurator_;
    std::shared_ptr<FeatureContainer> features_;
};

} // namespace

TEST_F(FkConfiguratorTest, ListsItsFourFeaturesReadableAndWriteable)
{
    const struct {
        const char* name;
        FeatureType type;
        const char* description;
    } expected[] = {
        {"FkFeatureKey", FeatureType::String, "Parameter name to access the framekit."},
        {"FkStringValue", FeatureType::String, "Access string parameter of the framekit."},
        {"FkIntValue", FeatureType::Integer, "Access integer parameter of the framekit."},
        {"FkFloatValue", FeatureType::Float, "Access float parameter of the framekit."},
    };
    // A wrong count ends the test here, so the loop below asks for no position the container does
    // not have.
    ASSERT_EQ(features_->getFeatureCount(), std::size(expected));
    for (std::uint32_t position = 0; position < std::size(expected); ++position) {
        const auto& feature = expected[position];
        EXPECT_EQ(features_->getFeatureName(position), feature.name);
        EXPECT_EQ(features_->getFeatureType(feature.name), feature.type) << feature.name;
        EXPECT_EQ(features_->getFeatureAttr(feature.name, FeatureAttribute::Description), feature.description);
        EXPECT_EQ(features_->getFeatureAttr(feature.name, FeatureAttribute::Readable), "True") << feature.name;
        EXPECT_EQ(features_->getFeatureAttr(feature.name, FeatureAttribute::Writeable), "True") << feature.name;
    }
    EXPECT_EQ(read("FkFeatureKey"), "");
}

TEST_F(FkConfiguratorTest, ReadsEachTypeThroughItsFeatureAsFramekitFormatsIt)
{
    // One configurator serves every key in turn: nothing is kept from one key to the next.
    const struct {
        const char* key;
        const char* feature;
        const char* text;
    } cases[] = {
        {"Int32Value", "FkIntValue", "-5"},
        {"UInt32Value", "FkIntValue", "7"},
        {"Int64Value", "FkIntValue", "-9000000000"},
        {"UInt64Value", "FkIntValue", "18000000000000000000"},
        {"SizeValue", "FkIntValue", "4096"},
        {"DoubleValue", "FkFloatValue", "0.25"},
        {"FK_WIDTH", "FkIntValue", "320"},
        {"TextValue", "FkStringValue", "area scan"},
    };
    // Setting the key selects the parameter for the read that follows. FK_WIDTH is not among the
    // applet's own parameters; it must give 320, the width of channel 1, where a read that ignored
    // the port's channel would give 640.
    for (const auto& c : cases) {
        write("FkFeatureKey", c.key);
        EXPECT_EQ(read(c.feature), c.text) << c.key;
    }
    // The id and type belong to the key accessed last, here TextValue with id 30060, and not to
    // the first one resolved.
    EXPECT_EQ(configurator_->getParameterId(), 30060);
    EXPECT_EQ(configurator_->getParameterType(), FkTypeString);
}

TEST_F(FkConfiguratorTest, RefusesAValueFeatureThatDoesNotSuitTheTypeAndLeavesTheParameter)
{
    const struct {
        const char* key;
        const char* feature;
        const char* refusal;
    } cases[] = {
        {"TextValue", "FkIntValue", "Parameter is not an integer type!"},
        {"DoubleValue", "FkIntValue", "Parameter is not an integer type!"},
        {"Int32Value", "FkStringValue", "Parameter is not a string!"},
        {"Int32Value", "FkFloatValue", "Parameter is not a float type!"},
        {"SizeValue", "FkFloatValue", "Parameter is not a float type!"},
    };
    for (const auto& c : cases) {
        write("FkFeatureKey", c.key);
        // Taken afresh for every case, because several cases share a parameter. Comparing with it
        // afterwards shows that neither the refused read nor the refused write touched the value.
        const std::string before = standInValue(c.key);
        const Outcome readOutcome = outcomeOf([&] { read(c.feature); });
        EXPECT_EQ(readOutcome.kind, Outcome::Kind::AdapterException) << c.key << " " << c.feature;
        EXPECT_EQ(readOutcome.text, std::string("Feature could not be read. (") + c.refusal + ")");
        // The text "1" is valid both as a number and as a string, so the only ground left for
        // refusing it is the parameter's type. For TextValue through FkIntValue the whole message
        // is "Feature could not be written. (Parameter is not an integer type!)".
        const Outcome writeOutcome = outcomeOf([&] { write(c.feature, "1"); });
        EXPECT_EQ(writeOutcome.text, std::string("Feature could not be written. (") + c.refusal + ")");
        EXPECT_EQ(standInValue(c.key), before) << c.key << " " << c.feature;
    }
}

// Leading blanks and tabs are skipped, and conversion stops at the first character that no longer
// fits. "12abc" gives 12, "2.5e3xyz" gives 2500, and "0x10" gives 0 because only the digit before
// the x counts: hexadecimal is not recognised for either kind of number.
TEST_F(FkConfiguratorTest, ConvertsANumberTextToTheParameterTypeByItsLongestPrefix)
{
    const struct {
        const char* key;
        const char* feature;
        const char* written;
        const char* set;
    } cases[] = {
        {"Int32Value", "FkIntValue", "12abc", "12"},
        {"Int32Value", "FkIntValue", "0x10", "0"},
        {"Int32Value", "FkIntValue", " \t-2147483648", "-2147483648"},
        {"UInt32Value", "FkIntValue", "4294967295", "4294967295"},
        {"Int64Value", "FkIntValue", "-9223372036854775808", "-9223372036854775808"},
        {"UInt64Value", "FkIntValue", "18446744073709551615", "18446744073709551615"},
        // The further integer type goes as unsigned 64-bit: a signed conversion refuses this.
        {"SizeValue", "FkIntValue", "18446744073709551615", "18446744073709551615"},
        {"DoubleValue", "FkFloatValue", "2.5e3xyz", "2500"},
        {"DoubleValue", "FkFloatValue", "  -0.125", "-0.125"},
        {"DoubleValue", "FkFloatValue", "+7.", "7"},
        {"DoubleValue", "FkFloatValue", "0x10", "0"},
    };
    // The cases run on one grabber, so each starts from what the last one left. Int32Value goes
    // from -5 to 12, 0 and -2147483648, and every other write changes its parameter too, so a
    // write that silently did nothing would be noticed.
    for (const auto& c : cases) {
        write("FkFeatureKey", c.key);
        const std::string otherChannel = standInValue(c.key, 0);
        const Outcome outcome = outcomeOf([&] { write(c.feature, c.written); });
        EXPECT_EQ(outcome.kind, Outcome::Kind::Nothing) << c.key << " '" << c.written << "': " << outcome.text;
        EXPECT_EQ(standInValue(c.key), c.set) << c.key << " '" << c.written << "'";
        EXPECT_EQ(standInValue(c.key, 0), otherChannel) << c.key << ": the other DMA channel's";
    }
}

// These texts fail for two reasons. Some have no usable number at their start, such as "", "abc"
// and "+-1"; others are out of range: 2147483648 and 18446744073709551616 are one above the
// largest value of their type, and 1e999 exceeds a double. "inf" is refused as well, although
// common conversion functions accept it.
TEST_F(FkConfiguratorTest, ATextThatDoesNotConvertFailsUnwrappedAndLeavesTheParameter)
{
    const struct {
        const char* key;
        const char* feature;
        const char* written;
    } cases[] = {
        {"Int32Value", "FkIntValue", "abc"},
        {"Int32Value", "FkIntValue", ""},
        {"Int32Value", "FkIntValue", "2147483648"},
        {"UInt64Value", "FkIntValue", "18446744073709551616"},
        {"DoubleValue", "FkFloatValue", "abc"},
        {"DoubleValue", "FkFloatValue", "+-1"},
        {"DoubleValue", "FkFloatValue", "inf"},
        {"DoubleValue", "FkFloatValue", "1e999"},
    };
    for (const auto& c : cases) {
        write("FkFeatureKey", c.key);
        const std::string before = standInValue(c.key);
        const Outcome outcome = outcomeOf([&] { write(c.feature, c.written); });
        // RuntimeError rather than AdapterException is the point here: the conversion error
        // reaches the caller as it was thrown, without the "Feature could not be written." text
        // that wraps refusals by type.
        EXPECT_EQ(outcome.kind, Outcome::Kind::RuntimeError) << c.key << " '" << c.written << "'";
        EXPECT_EQ(outcome.text, "Cannot parse char array to number value");
        EXPECT_EQ(standInValue(c.key), before) << c.key << " '" << c.written << "'";
    }
}

TEST_F(FkConfiguratorTest, PassesAStringParameterItsTextUnchanged)
{
    // Leading and doubled blanks, a tab and a trailing blank after digits would reveal trimming or
    // number parsing on the way. The text is 16 + 200 = 216 characters long, which still fits the
    // 256-byte buffers of both read helpers with its zero byte.
    write("FkFeatureKey", "TextValue");
    // Long, so that the whole of the host's buffer is offered for the read.
    const std::string text = "  two  words\t12 " + std::string(200, 'x');
    write("FkStringValue", text.c_str());
    EXPECT_EQ(standInValue("TextValue"), text);
    EXPECT_EQ(read("FkStringValue"), text);
}

TEST_F(FkConfiguratorTest, ReportsFramekitRefusalsWithTheirCodeAndKeepsTheKey)
{
    const struct {
        const char* key;
        const char* failingEntryPoint; // null: the stand-in refuses on its own
        std::int32_t code;
        const char* feature;
        bool writes;
    } cases[] = {
        {"", nullptr, FkErrorParameterNotAvailable, "FkIntValue", false},
        {"NoSuchParameter", nullptr, FkErrorParameterNotAvailable, "FkStringValue", true},
        {"Int32Value", "Fk_getParameterIdByName", FkErrorNotImplemented, "FkIntValue", false},
        {"Int32Value", "Fk_getParameterProperty", FkErrorInvalidArgument, "FkIntValue", false},
        {"Int32Value", "Fk_getParameterPropertyEx", FkErrorBufferTooSmall, "FkIntValue", false},
        {"Int32Value", "Fk_setParameterWithType", FkErrorInvalidValue, "FkIntValue", true},
        {"DoubleValue", "Fk_setParameterWithType", FkErrorAcquisitionRunning, "FkFloatValue", true},
        {"TextValue", "Fk_setParameter", FkErrorInvalidValue, "FkStringValue", true},
    };
    for (const auto& c : cases) {
        // Writing the key looks nothing up: even "" and "NoSuchParameter" are accepted here, and
        // the error appears only when a value feature is used. An exception from this line would
        // fail the test, as it stands outside outcomeOf.
        write("FkFeatureKey", c.key);
        if (c.failingEntryPoint != nullptr) {
            // Armed after the key is written, for exactly one call and with no passing call before
            // it, so the failure falls into the value access below and is used up before the next
            // case.
            ASSERT_EQ(control_.failNextCalls(c.failingEntryPoint, c.code, 0, 1), 0);
        }
        const Outcome outcome = outcomeOf([&] {
            if (c.writes)
                write(c.feature, "1");
            else
                read(c.feature);
        });
        const std::string operation = c.writes ? "Feature could not be written. (" : "Feature could not be read. (";
        EXPECT_EQ(outcome.kind, Outcome::Kind::AdapterException) << c.key << " " << c.feature;
        EXPECT_EQ(outcome.text, operation + "fk error code: " + std::to_string(c.code) + ")");
        EXPECT_EQ(read("FkFeatureKey"), c.key);
    }
}

TEST_F(FkConfiguratorTest, WithoutItsPortOrItselfTheValueFeaturesRefuseInsteadOfReachingIt)
{
    const std::string unbound = "Feature could not be read. (No DMA port is bound to the grabber parameters.)";
    FkConfigurator fresh;
    char value[256];
    EXPECT_EQ(outcomeOf([&] { fresh.getFeatures().lock()->readValue("FkIntValue", value); }).text, unbound);

    write("FkFeatureKey", "Int32Value");
    // The fixture's pointer is what keeps the port alive; the configurator does not. Once it is
    // dropped, the answer is the same as for a configurator that never had a port, instead of a
    // call with a stale grabber.
    port_.reset();
    EXPECT_EQ(outcomeOf([&] { read("FkIntValue"); }).text, unbound);

    // The container may outlive the configurator when its owner lets go first.
    configurator_.reset();
    for (const char* feature : {"FkStringValue", "FkIntValue", "FkFloatValue"}) {
        EXPECT_EQ(outcomeOf([&] { read(feature); }).text, "Feature could not be read. (Feature is not available.)");
        EXPECT_EQ(
            outcomeOf([&] { write(feature, "1"); }).text, "Feature could not be written. (Feature is not available.)");
    }
    // The key is the one feature that still answers, because its text can be read without the
    // configurator, while the three value features need it to reach a parameter.
    EXPECT_EQ(read("FkFeatureKey"), "Int32Value");
}
