// Camera configurators against both camera-library stand-ins, through their features as the host
// reaches them: the value conversions, the library's failures, and a configurator without a live
// camera of its kind.
#include "CameraStandIns.h"
#include "camera/EthCamPort.h"
#include "camera/EthCamera.h"
#include "camera/EthCameraConfigurator.h"
#include "camera/QgcCamPort.h"
#include "camera/QgcCamera.h"
#include "camera/QgcCameraConfigurator.h"
#include "features/HostTextBuffer.h"
#include "features/XAVException.h"
#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace camera_test;
using test_support::failureText;

namespace {

// 300 characters, with the letter changing after the 255th. A host read of it is expected to give
// the 255 a's alone, so a cut one place too late would show a b, while the typed getter must
// return all 300.
const std::string kLongText = std::string(255, 'a') + std::string(45, 'b');

// The standard parameters of every simulated camera, and some more for the edge cases.
std::string cameraDescription(const char* name)
{
    // The name and kLongText are spliced into the JSON as they are, with no escaping, so neither
    // may hold a quote or a backslash. Flag7 is a boolean stored as 7, to show that a value other
    // than 1 also reads as True.
    return std::string(R"({"name": ")") + name + R"(", "serialNumber": "S-1", "parameters": {
        "Offset": {"type": "integer", "value": 0},
        "Gain": {"type": "float", "value": 0},
        "Flag7": {"type": "boolean", "value": 7},
        "NoText": {"type": "string", "value": null},
        "LongText": {"type": "string", "value": ")"
        + kLongText + R"("}}})";
}

// Board 0: GigE Vision; board 1: GenICam; one camera on port 0 of each.
std::string rig()
{
    // The position in the array is the board number that SetUp opens, so swapping the two entries
    // would hand each back-end the other's board.
    return R"({"boards": [{"type": 4354, "cameraPorts": [{"cameras": [)" + cameraDescription("GigE camera")
        + R"(]}]}, {"type": 4610, "cameraPorts": [{"cameras": [)" + cameraDescription("GenICam camera") + "]}]}]}";
}

// What differs between the two back-ends, so that each test body is written once. The failure
// texts are the inner part only; the tests wrap them in the host's sentence, such as "Feature
// could not be read. (...)".
struct Backend {
    const char* name;
    bool gigE;
    const char* noCameraText;
    const char* unknownParameterFailure;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Backend. Without it a failing test would print the bytes of the struct instead of the name.
void PrintTo(const Backend& backend, std::ostream* stream) { *stream << backend.name; }

const Backend kGigE{"GigE", true, "No GigE Vision camera is bound to the camera parameters.", "eth error code: -3100"};
const Backend kGenICam{
    "GenICam", false, "No GenICam camera is bound to the camera parameters.", "qgc error code: -4100"};

// A configurator of the backend, bound to the camera that the backend's port detected and
// connected, its features shown.
class CameraConfiguratorTest : public ::testing::TestWithParam<Backend> {
protected:
    // The features answer only after all the steps: a board is opened, its port detects and
    // connects the camera, the configurator is bound to that camera, and its features are shown. A
    // failed ASSERT in here makes GoogleTest skip the test body.
    void SetUp() override
    {
        if (GetParam().gigE) {
            gigEBoard_.emplace(0);
            port_ = EthCamPort::create(0, gigEBoard_->handle());
            configurator_ = std::make_unique<EthCameraConfigurator>(std::make_shared<ConnectorLock>());
        } else {
            genICamBoard_.emplace(1);
            port_ = QgcCamPort::create(0, genICamBoard_->handle());
            configurator_ = std::make_unique<QgcCameraConfigurator>(std::make_shared<ConnectorLock>());
        }
        port_->detect();
        ASSERT_TRUE(port_->isConnected());
        configurator_->setCamera(port_->getStrategy().lock()->camera(0));
        // Until this call every read is refused with "Feature is not available.", which the last
        // test of the file checks on a configurator of its own.
        configurator_->showFeatures();
        features_ = configurator_->getFeatures().lock();
        // Drops the calls that detection and connection made, so that a test starts from an empty
        // journal.
        clearJournal();
    }

    // SetUp fills just one of the two optionals, and which one is filled tells the back-end here
    // and in clearJournal.
    std::vector<std::string> journal() const { return gigEBoard_ ? gigEBoard_->journal() : genICamBoard_->journal(); }
    void clearJournal() const
    {
        if (gigEBoard_)
            gigEBoard_->control.clearJournal();
        else
            genICamBoard_->control.clearJournal();
    }

    // Selecting does not check the name: an unknown or empty one is accepted here, and the failure
    // comes with the next read, write or command.
    void select(const std::string& parameter) { features_->writeValue("CameraFeatureKey", parameter.c_str()); }
    std::string read(const char* feature)
    {
        char value[kHostTextBufferSize];
        // With the buffer full of '#', the memchr below finds a zero byte only if the read wrote
        // one. A zeroed buffer would hide a missing terminator.
        std::memset(value, '#', sizeof value);
        features_->readValue(feature, value);
        EXPECT_NE(std::memchr(value, '\0', sizeof value), nullptr);
        return value;
    }
    void write(const char* feature, const std::string& text) { features_->writeValue(feature, text.c_str()); }

    // Declared first, so the simulated boards exist before SetUp opens one and go last: members
    // are destroyed in reverse order, the features and the configurator before the port, and the
    // port before its board.
    TestInventory inventory_{rig()};
    std::optional<GigEBoard> gigEBoard_;
    std::optional<GenICamBoard> genICamBoard_;
    std::shared_ptr<CamPort> port_;
    std::unique_ptr<CameraConfigurator> configurator_;
    std::shared_ptr<FeatureContainer> features_;
};

TEST_P(CameraConfiguratorTest, TheFeaturesReadAndWriteEveryKindOfParameterOfTheConnectedCamera)
{
    select("Width");
    EXPECT_EQ(read("CameraIntValue"), "1024");
    select("ExposureTime");
    write("CameraFloatValue", "1000000");
    // Floats come back with six significant digits and without trailing zeros, so the text read
    // need not be the text written.
    EXPECT_EQ(read("CameraFloatValue"), "1e+06");
    select("ReverseX");
    write("CameraBooleanValue", "True");
    EXPECT_EQ(read("CameraBooleanValue"), "True");
    write("CameraBooleanValue", "False");
    EXPECT_EQ(read("CameraBooleanValue"), "False");
    select("PixelFormat");
    write("CameraEnumerationValue", "RGB8");
    EXPECT_EQ(read("CameraEnumerationValue"), "RGB8");
    select("DeviceUserID");
    write("CameraStringValue", "left rig");
    EXPECT_EQ(read("CameraStringValue"), "left rig");

    select("TriggerSoftware");
    // Clears what the selection may have journalled, so that the count below covers the command
    // alone.
    clearJournal();
    features_->executeCommand("CameraCommand");
    const std::vector<std::string> calls = journal();
    ASSERT_EQ(calls.size(), 1u);
    // The function name is matched without its library prefix, so one check serves both back-ends.
    // The space before TriggerSoftware on the next line keeps a longer name with that ending from
    // matching.
    EXPECT_NE(calls[0].find("_executeCommand camera "), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find(" TriggerSoftware = 0"), std::string::npos) << calls[0];
}

// A text written to a value feature of one parameter, and what the parameter reads back then,
// or the failure of the write.
struct ConversionCase {
    const char* parameter;
    const char* feature;
    // No value means that the case only reads; an empty string is a real write, and is refused for
    // booleans and integers.
    std::optional<std::string> written;
    std::string result;
};

TEST_P(CameraConfiguratorTest, TextsConvertAsTheHostExpectsAndATextThatDoesNotConvertNeverReachesTheLibrary)
{
    // Also the marker in the table: a case whose result equals this text expects the write to
    // fail, any other result is the text to read back.
    const std::string refused = "Feature could not be written. (Value cannot be parsed)";
    // Booleans must match "True" or "False" exactly, while numbers skip leading blanks and stop at
    // the first character that does not fit: "12abc" gives 12. The lowest 64-bit integer passes,
    // and one above the highest, 9223372036854775807, is refused. 123456 still fits six digits;
    // 1234567 is rounded to 1.23457e+06.
    const std::vector<ConversionCase> cases{
        {"ReverseX", "CameraBooleanValue", "True", "True"},
        {"ReverseX", "CameraBooleanValue", "False", "False"},
        {"ReverseX", "CameraBooleanValue", "true", refused},
        {"ReverseX", "CameraBooleanValue", "True ", refused},
        {"ReverseX", "CameraBooleanValue", "1", refused},
        {"ReverseX", "CameraBooleanValue", "", refused},
        {"Flag7", "CameraBooleanValue", std::nullopt, "True"},
        {"Offset", "CameraIntValue", "12abc", "12"},
        {"Offset", "CameraIntValue", " \t+42", "42"},
        {"Offset", "CameraIntValue", "-9223372036854775808", "-9223372036854775808"},
        {"Offset", "CameraIntValue", "9223372036854775808", refused},
        {"Offset", "CameraIntValue", "abc", refused},
        {"Offset", "CameraIntValue", "", refused},
        {"Offset", "CameraIntValue", "-", refused},
        {"Gain", "CameraFloatValue", "1000000", "1e+06"},
        {"Gain", "CameraFloatValue", "0.5", "0.5"},
        {"Gain", "CameraFloatValue", "0.666666666666", "0.666667"},
        {"Gain", "CameraFloatValue", "123456", "123456"},
        {"Gain", "CameraFloatValue", "1234567", "1.23457e+06"},
        {"Gain", "CameraFloatValue", "0.0001", "0.0001"},
        {"Gain", "CameraFloatValue", "-0.00001", "-1e-05"},
        {"Gain", "CameraFloatValue", "2.5e3x", "2500"},
        {"Gain", "CameraFloatValue", "1e400", refused},
        // An exponent begun is part of the number, as a stream reads it: without digits the text
        // fails; a value too small for a double is 0.
        {"Gain", "CameraFloatValue", "1e", refused},
        {"Gain", "CameraFloatValue", "1e+", refused},
        {"Gain", "CameraFloatValue", "1e-400", "0"},
        {"Gain", "CameraFloatValue", "inf", refused},
        {"Gain", "CameraFloatValue", ".", refused},
        {"LongText", "CameraStringValue", std::nullopt, std::string(255, 'a')},
        // A text parameter without a value: the library answers success and no text.
        {"NoText", "CameraStringValue", std::nullopt, ""},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " <- " + c.written.value_or("(nothing)"));
        select(c.parameter);
        clearJournal();
        if (c.written) {
            const std::string failure = failureText<XAVException>([&] { write(c.feature, *c.written); });
            if (c.result == refused) {
                EXPECT_EQ(failure, refused);
                // The streamed message is evaluated only when the check fails, that is when the
                // journal has an entry, so front() is never called on an empty one.
                EXPECT_TRUE(journal().empty()) << journal().front();
                continue;
            }
            EXPECT_EQ(failure, "(nothing raised)");
        }
        EXPECT_EQ(read(c.feature), c.result);
    }
}

TEST_P(CameraConfiguratorTest, LibraryFailuresReachTheHostAsErrorCodeFailuresAndAFailedReadLeavesTheBuffer)
{
    const std::string failure = GetParam().unknownParameterFailure;
    select("NoSuchParameter");
    char value[kHostTextBufferSize] = "untouched";
    // Calls readValue directly, since the read helper would use a buffer of its own and the test
    // could not see whether this one was changed.
    EXPECT_EQ(failureText<XAVException>([&] { features_->readValue("CameraIntValue", value); }),
        "Feature could not be read. (" + failure + ")");
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(failureText<XAVException>([&] { write("CameraStringValue", "x"); }),
        "Feature could not be written. (" + failure + ")");
    EXPECT_EQ(failureText<XAVException>([&] { features_->executeCommand("CameraCommand"); }),
        "Command could not be executed. (" + failure + ")");

    // The empty name goes to the library as it is, and the library's answer decides.
    select("");
    clearJournal();
    EXPECT_EQ(
        failureText<XAVException>([&] { read("CameraFloatValue"); }), "Feature could not be read. (" + failure + ")");
    // Exactly one call shows that the empty name was neither refused beforehand nor tried twice.
    EXPECT_EQ(journal().size(), 1u);
}

TEST_P(CameraConfiguratorTest, WithoutALiveCameraOfItsKindEveryOperationIsRefusedWithoutALibraryCall)
{
    const std::string refused = std::string("Feature could not be read. (") + GetParam().noCameraText + ")";
    select("Width");
    // The local pointer keeps this camera alive to the end of the test, so the refusal comes from
    // its kind and not from its having expired.
    const std::shared_ptr<Camera> otherKind = GetParam().gigE ? std::shared_ptr<Camera>(QgcCamera::create(7))
                                                              : std::shared_ptr<Camera>(EthCamera::create(0));
    configurator_->setCamera(otherKind);
    EXPECT_EQ(failureText<XAVException>([&] { read("CameraIntValue"); }), refused);

    // Back to a camera of the right kind, whose port is then released: now the missing live camera
    // is the cause of the same refusal. The journal is cleared after the release, so calls made by
    // the release itself do not count.
    configurator_->setCamera(port_->getStrategy().lock()->camera(0));
    port_->release();
    clearJournal();
    EXPECT_EQ(failureText<XAVException>([&] { read("CameraIntValue"); }), refused);
    EXPECT_EQ(failureText<XAVException>([&] { features_->executeCommand("CameraCommand"); }),
        std::string("Command could not be executed. (") + GetParam().noCameraText + ")");
    // A text that does not convert is refused first.
    EXPECT_EQ(failureText<XAVException>([&] { write("CameraIntValue", "abc"); }),
        "Feature could not be written. (Value cannot be parsed)");
    EXPECT_TRUE(journal().empty());
}

// These getters bypass the host's features: the text is not cut to the host's buffer, and a
// failure carries the bare error code without the host's sentence around it.
TEST_P(CameraConfiguratorTest, TheCamerasTypedGettersReadTheLibrarysValues)
{
    const std::shared_ptr<Camera> camera = port_->getStrategy().lock()->camera(0).lock();
    bool flag = false;
    camera->getBoolean("Flag7", flag);
    EXPECT_TRUE(flag);
    std::string text = "old";
    camera->getString("NoText", text);
    EXPECT_EQ(text, "");
    camera->getString("LongText", text);
    EXPECT_EQ(text, kLongText);
    camera->setInteger("Offset", -5);
    std::int64_t number = 0;
    camera->getInteger("Offset", number);
    EXPECT_EQ(number, -5);
    text = "kept";
    // Width exists but is an integer, so the library answers with another code than for an unknown
    // parameter (-3110 against -3100 for GigE), and the output string must keep its old value.
    EXPECT_EQ(failureText<XAVException>([&] { camera->getString("Width", text); }),
        GetParam().gigE ? "eth error code: -3110" : "qgc error code: -4110");
    EXPECT_EQ(text, "kept");
}

// The name becomes the suffix of each test's name, so GoogleTest needs it to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Backends, CameraConfiguratorTest, ::testing::Values(kGigE, kGenICam),
    [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

TEST(CameraConfiguratorFeatures, SevenFeaturesInTheHostsOrderHiddenUntilShownAndHiddenWhenTheConfiguratorGoes)
{
    auto configurator = std::make_unique<EthCameraConfigurator>(std::make_shared<ConnectorLock>());
    // Holding the container by a shared pointer lets the test go on using it after the
    // configurator is destroyed below.
    const std::shared_ptr<FeatureContainer> own = configurator->getFeatures().lock();
    // channelFeatures in ChannelRig.h lists the same seven names in the same order, so a change
    // here concerns that list too.
    const std::vector<std::string> names{"CameraFeatureKey", "CameraStringValue", "CameraIntValue", "CameraFloatValue",
        "CameraBooleanValue", "CameraEnumerationValue", "CameraCommand"};
    ASSERT_EQ(own->getFeatureCount(), names.size());
    for (std::uint32_t position = 0; position < names.size(); ++position)
        EXPECT_EQ(own->getFeatureName(position), names[position]);
    EXPECT_EQ(own->getFeatureType("CameraEnumerationValue"), FeatureType::String);
    EXPECT_EQ(own->getFeatureType("CameraCommand"), FeatureType::Command);
    EXPECT_EQ(own->getFeatureType("CameraFloatValue"), FeatureType::Float);

    char value[kHostTextBufferSize] = {};
    EXPECT_EQ(failureText<XAVException>([&] { own->readValue("CameraIntValue", value); }),
        "Feature could not be read. (Feature is not available.)");
    configurator->showFeatures();
    // A command that is shown still cannot be read, and the text differs from that of a hidden
    // feature.
    EXPECT_EQ(failureText<XAVException>([&] { own->readValue("CameraCommand", value); }),
        "Feature could not be read. (Feature is not readable.)");

    // A channel's container may list the features after the configurator is gone.
    FeatureContainer channel;
    channel.addFeatures(own);
    // The features stay listed in the channel, but destroying the configurator hides them, so the
    // read is refused instead of reaching an object that is gone.
    configurator.reset();
    EXPECT_EQ(failureText<XAVException>([&] { channel.readValue("CameraIntValue", value); }),
        "Feature could not be read. (Feature is not available.)");
}

} // namespace
