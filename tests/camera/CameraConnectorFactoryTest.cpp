// The connector factory over the framekit5 stand-in's board types: each GigE Vision type makes a
// GigE Vision connector, each GenICam type a GenICam connector, any other type none.
#include "camera/CameraConnectorFactory.h"
#include "CameraStandIns.h"
#include "camera/CameraConnector.h"
#include "camera/EthCameraConnector.h"
#include "camera/QgcCameraConnector.h"
#include "features/XAVException.h"
#include "framekit/BoardWrapper.h"
#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using test_support::failureText;

namespace {

enum class BackEnd { GigE, GenICam, None };

// One row of the table that drives both tests: the first checks the predicate, the second the
// back-end.
struct BoardType {
    std::int32_t code;
    BackEnd backEnd;
    // The predicate that holds for the code: 0 GigE, 1 to 3 the GenICam sets A to C, -1 none.
    int predicate;
};

// The order matters: a row's position becomes its board index in the inventory, and the factory
// test uses that index to open the board and to look up what it expects. A new type can be added
// anywhere, as long as both its back-end and its predicate are given.
const std::vector<BoardType> kBoardTypes{{FkBoardTypeGigEDual, BackEnd::GigE, 0},
    {FkBoardTypeGigEQuad, BackEnd::GigE, 0}, {FkBoardTypeGenICamA2, BackEnd::GenICam, 1},
    {FkBoardTypeGenICamA4, BackEnd::GenICam, 1}, {FkBoardTypeGenICamB1, BackEnd::GenICam, 2},
    {FkBoardTypeGenICamB2, BackEnd::GenICam, 2}, {FkBoardTypeGenICamC4, BackEnd::GenICam, 3},
    {FkBoardTypeParallel, BackEnd::None, -1}};

/// One board of each type, at the index of its position in kBoardTypes.
std::string inventoryOfEveryType()
{
    std::string json = R"({"boards": [)";
    for (const BoardType& type : kBoardTypes) {
        // The text ends in '[' only before the first board, so every later entry gets a comma in
        // front and none trails at the end.
        if (json.back() != '[')
            json += ',';
        json += R"({"type": )" + std::to_string(type.code) + "}";
    }
    return json + "]}";
}

std::vector<std::string> featureNames(const CameraConnector& connector)
{
    // The connector hands out a weak reference, so it must still be alive here; the names come in
    // the container's order, which the comparisons depend on.
    const std::shared_ptr<FeatureContainer> features = connector.getFeatures().lock();
    std::vector<std::string> names;
    for (std::uint32_t position = 0; position < features->getFeatureCount(); ++position)
        names.push_back(features->getFeatureName(position));
    return names;
}

} // namespace

TEST(CameraBoardTypes, EachCodeBelongsToExactlyItsOwnSet)
{
    // The order must match BoardType::predicate: index 0 is the GigE set, 1 to 3 the sets A to C.
    // A GenICamB1 code, for example, has to be true at index 2 and false at 0, 1 and 3, while -1
    // equals no index, so the parallel board must fail all four.
    const std::vector<bool (*)(std::int32_t)> predicates{
        isGigEBoardType, isCameraBoardTypeA, isCameraBoardTypeB, isCameraBoardTypeC};
    for (const BoardType& type : kBoardTypes)
        for (int predicate = 0; predicate < static_cast<int>(predicates.size()); ++predicate)
            EXPECT_EQ(predicates[predicate](type.code), predicate == type.predicate)
                << "type " << type.code << ", predicate " << predicate;
}

TEST(CameraConnectorFactory, TheBoardTypeChoosesTheBackEndAndATypeWithoutOneMakesNoConnector)
{
    // Has to outlive the loop, since each board is looked up in this inventory by index.
    const camera_test::TestInventory inventory{inventoryOfEveryType()};
    const std::vector<std::string> own{"InitializeCameraConnector", "CloseCameraConnector", "Detect",
        "StartAcquisition", "StopAcquisition", "CameraCount", "CameraIndex", "CameraName", "PortIndex", "PortCount"};
    const std::vector<std::string> configurator{"CameraFeatureKey", "CameraStringValue", "CameraIntValue",
        "CameraFloatValue", "CameraBooleanValue", "CameraEnumerationValue", "CameraCommand"};
    const std::vector<std::string> action{"EthActionCommand_DeviceKeyLocal", "EthActionCommand_GroupKeyLocal",
        "EthActionCommand_GroupMaskLocal", "EthActionCommand_Send", "EthActionCommand_DeviceKeyRemote",
        "EthActionCommand_GroupKeyRemote", "EthActionCommand_GroupMaskRemote", "EthActionCommand_GroupIndexRemote",
        "EthActionCommand_ApplyGroupRemote"};
    // The lists build on each other in the expected order: 10 connector features, then 7 of the
    // configurator make 17 for GenICam, and 9 action command features bring GigE Vision to 26.
    std::vector<std::string> genICamFeatures = own;
    genICamFeatures.insert(genICamFeatures.end(), configurator.begin(), configurator.end());
    std::vector<std::string> gigEFeatures = genICamFeatures;
    gigEFeatures.insert(gigEFeatures.end(), action.begin(), action.end());

    for (std::int32_t index = 0; index < static_cast<std::int32_t>(kBoardTypes.size()); ++index) {
        const BoardType& type = kBoardTypes[static_cast<std::size_t>(index)];
        SCOPED_TRACE(type.code);
        const std::shared_ptr<BoardWrapper> board = BoardWrapper::create(index);
        // Confirms that the index led to the intended row; if it did not, the checks below would
        // compare against the wrong expectation.
        ASSERT_EQ(board->getBoardType(), type.code);
        // A type without a back-end must raise rather than return an empty pointer, and as there
        // is no connector to inspect, the loop moves on.
        if (type.backEnd == BackEnd::None) {
            EXPECT_EQ(failureText<XAVException>([&] { CameraConnector::create(board, {}); }),
                "Cam port type is not connectable.");
            continue;
        }
        // Made without touching the applet or a camera library.
        const std::unique_ptr<CameraConnector> connector = CameraConnector::create(board, {});
        EXPECT_EQ(connector->getState(), ConnectorState::Uninitialized);
        if (type.backEnd == BackEnd::GigE) {
            // create() returns the base type, so the cast is what shows which back-end was built;
            // the feature list then confirms it from the host's side.
            EXPECT_NE(dynamic_cast<EthCameraConnector*>(connector.get()), nullptr);
            EXPECT_EQ(featureNames(*connector), gigEFeatures);
        } else {
            EXPECT_NE(dynamic_cast<QgcCameraConnector*>(connector.get()), nullptr);
            EXPECT_EQ(featureNames(*connector), genICamFeatures);
        }
    }
}
