// Every framekit5 call that the adapter makes, failing once, met by the host operation that
// makes it: the operation ends in its own text (or a sound one), and the adapter works on.

#include "framekit/StandInSupport.h"
#include "integration/FaultSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace integration_test {
namespace {

constexpr std::int32_t kCode = FkErrorInvalidValue;
const std::string kCodeText = "fk error code: " + std::to_string(kCode);
const std::string kGenicamBoard = "FK GenICam A2";
const std::string kInvalidApplet = "FK GigE Vision Dual: Invalid Applet ";
const std::string kNoAppletText = "QUOR_TALVEK_APPLET_1 is not a valid environment variable.";

struct FramekitFaultRow {
    const char* entryPoint;
    std::int32_t passing; // calls of the entry point in the operation that pass before the failing one
    Operation operation;
    Outcome expected;
    FramekitLeftovers left = {}; // what framekit5 still holds after each tear-down: what the failure kept
};

std::ostream& operator<<(std::ostream& out, const FramekitFaultRow& row)
{
    return out << row.entryPoint << " after " << row.passing << " in " << operationName(row.operation);
}

class FramekitFault : public ::testing::TestWithParam<FramekitFaultRow> {
protected:
    Rig rig_;
    Adapter adapter_;
    StandIn standIn_;
    framekit_test::StandInControl control_;
};

TEST_P(FramekitFault, EndsItsOperationSoundlyAndTheAdapterWorksOn)
{
    const FramekitFaultRow& row = GetParam();
    {
        HostSession session(adapter_, standIn_, row.left);
        session.runSucceedingBefore(row.operation);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(control_.failNextCalls(row.entryPoint, kCode, row.passing, 1), 0);
        const Outcome outcome = session.run(row.operation);
        EXPECT_EQ(outcome, row.expected);
        ASSERT_EQ(control_.failNextCalls(row.entryPoint, 0, 0, 0), 0);

        // The same operation succeeds once the failure is spent; a placeholder stays until the
        // library is torn down.
        if (row.operation == Operation::Open && outcome != kDone) {
            session.close();
            ASSERT_EQ(session.run(Operation::Open), kDone);
        } else if (row.operation != Operation::Release && outcome != kDone) {
            ASSERT_EQ(session.run(row.operation), kDone);
        }
        if (row.operation == Operation::Grab)
            session.expectWholeRing();
        session.runSucceedingAfter(row.operation);
    }
    // And a whole session after the tear-down, which initialises framekit5 twice and frees it twice.
    const std::int64_t inits = standIn_.counter(Fk5simCounterLibraryInits);
    const std::int64_t frees = standIn_.counter(Fk5simCounterLibraryFrees);
    HostSession session(adapter_, standIn_, row.left);
    session.runSucceedingAfter(std::nullopt);
    EXPECT_EQ(standIn_.counter(Fk5simCounterLibraryInits) - inits, 2);
    EXPECT_EQ(standIn_.counter(Fk5simCounterLibraryFrees) - frees, 2);
}

const FramekitFaultRow kRows[] = {
    {"Fk_InitLibraries", 0, Operation::Open, kDone},
    // A board that tells no type is no board: position 0 is then the next board's.
    {"Fk_getBoardType", 0, Operation::Open, {0, kGenicamBoard + ": Invalid Applet " + kNoAppletText}},
    {"Fk_getBoardNameByType", 0, Operation::Open, kDone},
    {"Fk_InitEx", 0, Operation::Open, {0, kInvalidApplet + kCodeText}},
    {"Fk_getParameterWithType", 0, Operation::Open, {0, kInvalidApplet + kCodeText}},
    {"Fk_getParameterWithType", 1, Operation::Open, {0, kInvalidApplet + "No dma channes were found"}},
    {"Fk_getParameterWithType", 2, Operation::Open, {0, kInvalidApplet + "Cannot get the number of dma ports"}},
    {"Fk_getParameter", 0, Operation::Open, kDone},
    // The port is made without "TimestampFrequency".
    {"Fk_getSystemInformation", 0, Operation::Open, kDone},
    {"Fk_setParameter", 0, Operation::Setup, {1, "Cannot set FK_WIDTH"}},
    {"Fk_setParameter", 1, Operation::Setup, {1, "Cannot set FK_HEIGHT"}},
    {"Fk_setParameter", 2, Operation::Setup, kDone},
    {"Fk_getParameter", 0, Operation::Setup, {1, "Cannot get FK_FORMAT"}},
    {"Fk_getParameter", 1, Operation::Setup, {1, "Cannot get FK_WIDTH"}},
    {"Fk_getParameter", 2, Operation::Setup, {1, "Cannot get FK_HEIGHT"}},
    {"Fk_AllocMemHead", 0, Operation::Setup, {1, kCodeText}},
    {"Fk_AllocMemHead", 1, Operation::Setup, {1, kCodeText}},
    {"Fk_AddMem", 0, Operation::Setup, {1, kCodeText}},
    {"Fk_AddMem", 1, Operation::Setup, {1, kCodeText}},
    {"Fk_getParameterIdByName", 0, Operation::ReadFeature, {1, "Feature could not be read. (" + kCodeText + ")"}},
    {"Fk_getParameterIdByName", 1, Operation::ReadFeature, {1, "Feature could not be read. (" + kCodeText + ")"}},
    {"Fk_getParameterProperty", 0, Operation::ReadFeature, {1, "Feature could not be read. (" + kCodeText + ")"}},
    {"Fk_getParameterPropertyEx", 0, Operation::ReadFeature, {1, "Feature could not be read. (" + kCodeText + ")"}},
    {"Fk_getParameterIdByName", 0, Operation::WriteFeature, {1, "Feature could not be written. (" + kCodeText + ")"}},
    {"Fk_getParameterIdByName", 1, Operation::WriteFeature, {1, "Feature could not be written. (" + kCodeText + ")"}},
    {"Fk_getParameterProperty", 0, Operation::WriteFeature, {1, "Feature could not be written. (" + kCodeText + ")"}},
    {"Fk_setParameterWithType", 0, Operation::WriteFeature, {1, "Feature could not be written. (" + kCodeText + ")"}},
    {"Fk_registerApcHandler", 0, Operation::Start, {1, kCodeText}},
    {"Fk_registerApcHandler", 1, Operation::Start, {1, kCodeText}},
    {"Fk_AcquireEx", 0, Operation::Start, {1, kCodeText}},
    {"Fk_AcquireEx", 1, Operation::Start, {1, kCodeText}},
    {"Fk_getImageEx", 0, Operation::Grab, kDone},
    {"Fk_getParameterEx", 0, Operation::Grab, kDone},
    {"Fk_getImagePtrEx", 0, Operation::Grab, {0, "no image"}},
    {"Fk_getStatusEx", 0, Operation::Grab, kDone},
    {"Fk_getStatusEx", 1, Operation::Grab, kDone},
    {"Fk_stopAcquireEx", 0, Operation::Stop, {1, kCodeText}},
    {"Fk_stopAcquireEx", 1, Operation::Stop, {1, kCodeText}},
    {"Fk_registerApcHandler", 0, Operation::Stop, {1, kCodeText}},
    {"Fk_registerApcHandler", 1, Operation::Stop, {1, kCodeText}},
    {"Fk_DelMem", 0, Operation::Release, kDone, {.buffers = 1}},
    {"Fk_FreeMemHead", 0, Operation::Release, kDone, {.memoryHeads = 1}},
    {"Fk_FreeLibraries", 0, Operation::Release, kDone, {.libraries = 1}},
};

std::string rowName(const ::testing::TestParamInfo<FramekitFaultRow>& info)
{
    return std::string(info.param.entryPoint) + "_after" + std::to_string(info.param.passing) + "_"
        + operationName(info.param.operation);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FramekitFault, ::testing::ValuesIn(kRows), rowName);

// What framekit5 keeps when it refuses to let go, the adapter cannot take back: a buffer whose
// unblock it refused stays blocked until the next set-up makes a new ring.
TEST_F(FramekitFault, ARefusedUnblockKeepsItsBufferUntilTheNextSetUp)
{
    HostSession session(adapter_, standIn_);
    session.runSucceedingBefore(Operation::Grab);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(control_.failNextCalls("Fk_setStatusEx", kCode, 0, 1), 0);
    EXPECT_EQ(session.run(Operation::Grab), kDone);
    EXPECT_EQ(session.availableBuffers(), 4);
    EXPECT_EQ(session.run(Operation::Stop), kDone);
    EXPECT_EQ(session.run(Operation::Setup), kDone);
    EXPECT_EQ(session.run(Operation::Start), kDone);
    session.expectWholeRing();
    session.runSucceedingAfter(Operation::Grab);
}

// A grabber that framekit5 does not free stays open there: the board cannot be opened again, and
// the next build shows it as a placeholder with framekit5's refusal.
TEST_F(FramekitFault, AGrabberThatIsNotFreedLeavesItsBoardAPlaceholder)
{
    HostSession session(adapter_, standIn_, {.grabbers = 1});
    session.runSucceedingBefore(Operation::Release);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(control_.failNextCalls("Fk_FreeGrabber", kCode, 0, 1), 0);
    EXPECT_EQ(session.run(Operation::Release), kDone);
    EXPECT_EQ(session.run(Operation::Open),
        (Outcome{0, kInvalidApplet + "fk error code: " + std::to_string(FkErrorBoardNotAvailable)}));
    EXPECT_EQ(session.run(Operation::Release), kDone);
}

} // namespace
} // namespace integration_test
