// Boards, applets and applet processes against the framekit5 stand-in: what is built from an
// applet, what is left out, the acquisition calls over all ports, and the order of tear-down.
#include "framekit/AppletProcess.h"
#include "StandInSupport.h"
#include "framekit/AppletWrapper.h"
#include "framekit/BoardWrapper.h"
#include "framekit/DmaPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace framekit_test;

namespace {

// The picture number that the stand-in stamps into each buffer, and the buffer's index.
class RecordingObserver : public DmaObserver {
public:
    // The defaulted comparison lets a test compare whole lists of pictures with one EXPECT_EQ.
    struct Picture {
        std::uint64_t number;
        std::int64_t bufferIndex;
        bool operator==(const Picture&) const = default;
    };

    // Runs on the callback thread. The shared pointer keeps the buffer alive while its first eight
    // bytes are copied out, and the mutex is taken only for the append. The buffer must hold at
    // least those eight bytes.
    void newBuffer(std::weak_ptr<Buffer> buffer) override
    {
        const std::shared_ptr<Buffer> filled = buffer.lock();
        std::uint64_t number = 0;
        std::memcpy(&number, filled->data(), sizeof number);
        std::lock_guard lock(mutex_);
        pictures_.push_back({number, filled->index()});
    }
    void dmaError(std::int64_t) override { }
    void buffersChanged() override { }

    // Returns a copy made under the lock, so a test can compare it while the callback thread may
    // add more.
    std::vector<Picture> pictures()
    {
        std::lock_guard lock(mutex_);
        return pictures_;
    }

private:
    std::mutex mutex_; // guards pictures_, written on the callback thread
    std::vector<Picture> pictures_;
};

// Fails to create the port of one DMA id, with `failure`.
class ProcessWithoutPort : public AppletProcess {
public:
    ProcessWithoutPort(FkGrabber* fkHandle, std::uint32_t failingDmaId,
        std::exception_ptr failure = std::make_exception_ptr(std::runtime_error("no port")))
        : failingDmaId_(failingDmaId), failure_(std::move(failure))
    {
        // The object is built directly and not through AppletProcess::create, which takes the
        // handle as an argument, so the handle is set here. It must be there before createDmaPorts
        // is called.
        setFrameGrabber(fkHandle);
    }
    std::shared_ptr<DmaPort> createDmaPort(std::uint32_t dmaId) override
    {
        // Rethrowing the stored exception keeps its type, so one class can play both an ordinary
        // failure (std::runtime_error) and memory exhaustion (std::bad_alloc), which
        // createDmaPorts treats differently.
        if (dmaId == failingDmaId_)
            std::rethrow_exception(failure_);
        return AppletProcess::createDmaPort(dmaId);
    }

private:
    std::uint32_t failingDmaId_;
    std::exception_ptr failure_;
};

// Two processes of one DMA channel each whose DMA count is not offered.
constexpr const char kWithoutDmaCount[] = "framekit5 applet 1\nname = WithoutDmaCount\nunavailable = 3050\n"
                                          "[process 0]\ndma = 0\ncamera-ports = 0\n"
                                          "[process 1]\ndma = 1\ncamera-ports = 1\n";

class AppletProcessTest : public ::testing::Test {
protected:
    // With free run off, pictures come when a test calls deliver. The exact picture numbers and
    // counts below depend on that.
    void SetUp() override { control_.setFreeRun(false); }

    // The handle is meant for an AppletWrapper, which frees it, even when its constructor fails. A
    // null handle is reported here but still returned.
    FkGrabber* openBoard(const std::string& path)
    {
        FkGrabber* handle = fk::Fk_InitEx(path.c_str(), 0, 0);
        EXPECT_NE(handle, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
        return handle;
    }
    // files_ keeps the temporary file for the whole test and not just for this call.
    FkGrabber* openBoardWithText(const std::string& text)
    {
        files_.push_back(std::make_unique<TemporaryFile>("applet.dsg", text));
        return openBoard(files_.back()->path());
    }
    std::unique_ptr<AppletWrapper> appletOf(const std::string& text)
    {
        return std::make_unique<AppletWrapper>(openBoardWithText(text));
    }
    std::int64_t counter(std::int32_t which) { return control_.counter(which); }

    StandInControl control_;
    std::vector<std::unique_ptr<TemporaryFile>> files_;
};

// Walks the positions until one has no port. The list has no holes between ports, so the first
// empty position is its end, and a wrong index ends the walk without an exception.
std::vector<std::int32_t> portIds(const AppletProcess& process)
{
    std::vector<std::int32_t> ids;
    for (std::int32_t position = 0; const auto port = process.getDmaPortAt(position).lock(); ++position)
        ids.push_back(port->getPortIndex());
    return ids;
}

} // namespace

TEST(BoardWrapper, AsksFramekitForTheTypeNameAndTextOfItsIndex)
{
    StandInControl control;
    const std::shared_ptr<BoardWrapper> board = BoardWrapper::create(0);
    EXPECT_EQ(board->getBoardIndex(), 0);
    EXPECT_EQ(board->getBoardType(), FkBoardTypeGigEDual);
    EXPECT_EQ(board->getBoardName(), "FK GigE Vision Dual");
    EXPECT_EQ(board->getSystemInformationText(), "GigE Vision frame grabber with two ports (simulated)");

    // No board 5: the negative type is an answer; its name and text are empty.
    const std::shared_ptr<BoardWrapper> absent = BoardWrapper::create(5);
    EXPECT_EQ(absent->getBoardType(), FkErrorBoardNotAvailable);
    EXPECT_EQ(absent->getBoardName(), "");
    EXPECT_EQ(absent->getSystemInformationText(), "");

    // The failure is set after the board object was made and still has an effect, so getBoardName
    // asks framekit5 again on each call. The result -1 raises an exception, unlike the negative
    // type of the absent board 5, which just gives an empty name.
    ASSERT_EQ(control.failNextCalls("Fk_getBoardType", -1, 0, 1), 0);
    EXPECT_EQ(failureText([&] { board->getBoardName(); }), "Cannot detect board type");
}

TEST_F(AppletProcessTest, BuildsTheProcessesAndPortsThatTheAppletDescribes)
{
    const struct {
        const char* file;
        std::vector<std::uint32_t> processIndices;
        std::vector<std::vector<std::int32_t>> dmaIds;
        std::vector<std::vector<std::int32_t>> cameraIndices;
    } cases[] = {
        // The process count is not offered: one process.
        {"applets/single-area-gray.dsg", {0}, {{0}}, {{0}}},
        {"applets/dual-process-rgb.dsg", {0, 1}, {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
        // The DMA count comes from the applet DLL's "Info".
        {"applets/InfoOnlyApplet.dll", {0}, {{0, 1}}, {{0}}},
        // Without "Info" process 0 is left out; the applet stands without processes.
        {"applets/NoInfoApplet.dll", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Made inside the loop so that it frees the board at the end of each pass: a board that is
        // still open can't be opened for the next applet.
        AppletWrapper applet(openBoard(runtimePath(c.file)));
        std::vector<std::uint32_t> processIndices;
        std::vector<std::vector<std::int32_t>> dmaIds;
        std::vector<std::vector<std::int32_t>> cameraIndices;
        for (const auto& process : applet.getProcesses()) {
            EXPECT_EQ(process->getFrameGrabber(), applet.getFrameGrabber());
            processIndices.push_back(process->getIndex());
            // The ids count through the whole applet and don't start again in each process: the
            // second process of dual-process-rgb has ports 2 and 3.
            dmaIds.push_back(portIds(*process));
            // Adds an empty list first, so a process without camera ports would still have its
            // place in the comparison.
            cameraIndices.emplace_back();
            for (std::int32_t port = 0; port < process->getCameraPortCount(); ++port)
                cameraIndices.back().push_back(process->getCameraIndex(static_cast<std::uint32_t>(port)));
        }
        EXPECT_EQ(processIndices, c.processIndices);
        EXPECT_EQ(dmaIds, c.dmaIds);
        EXPECT_EQ(cameraIndices, c.cameraIndices);
    }
}

TEST_F(AppletProcessTest, ADmaCountThatCannotBeReadLeavesTheProcessOut)
{
    AppletWrapper noInfo(openBoard(runtimePath("applets/NoInfoApplet.dll")));
    // While the applet was built, this failure was swallowed and process 0 left out. Creating the
    // process by hand brings its text to light.
    EXPECT_EQ(failureText([&] { AppletProcess::create(0, noInfo.getFrameGrabber())->getDmaPortCount(); }),
        "Cannot get the number of dma ports");
    // The process made and destroyed in the line above only borrows the handle: the grabber is
    // still open and belongs to the applet.
    EXPECT_EQ(counter(Fk5simCounterOpenGrabbers), 1);
}

TEST_F(AppletProcessTest, WithoutADmaCountProcessZeroAsksTheAppletDllAndLaterOnesHaveNoPorts)
{
    const std::unique_ptr<AppletWrapper> applet = appletOf(kWithoutDmaCount);
    // The fallback for process 0 looks for a DLL, but this applet is a text file, so the loading
    // fails and the process is dropped.
    EXPECT_EQ(failureText([&] { AppletProcess::create(0, applet->getFrameGrabber())->getDmaPortCount(); }),
        "Applet dll can not be loaded.");
    ASSERT_EQ(applet->getProcesses().size(), 1u);
    AppletProcess& withoutPorts = *applet->getProcesses()[0];
    // Position and index differ once a process is left out: the only process of the list sits at
    // position 0 and has index 1.
    EXPECT_EQ(withoutPorts.getIndex(), 1u);
    EXPECT_EQ(withoutPorts.getDmaPortCount(), 0u);
    // Without any port, start raises an exception but stop does not. A process that has ports,
    // none of them acquiring, does raise one on stop.
    EXPECT_EQ(failureText([&] { withoutPorts.startAcquisition(); }), "No dma created!");
    EXPECT_EQ(failureText([&] { withoutPorts.stopAcquisition(); }), "(nothing raised)");
}

// The applet file is the user's: a DLL's count that cannot be right fails the whole applet with
// one text that names the DLL and the count, instead of leaving process 0 out or building a port
// for each phantom channel.
TEST_F(AppletProcessTest, AnAppletDllCountThatCannotBeRightFailsTheAppletWithItsTextAndFreesTheBoard)
{
    const struct {
        const char* file;
        const char* refusal;
    } cases[] = {
        {"applets/TooManyDmaApplet.dll", " reports 65 dma channels; a board has at most 64."},
        // Process 0 has two channels; positions 2 and 3 would take process 1's.
        {"applets/ForeignDmaApplet.dll", " reports 4 dma channels, but process 0 has no dma channel at position 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = runtimePath(c.file);
        FkGrabber* handle = openBoard(path);
        EXPECT_EQ(failureText([&] { AppletWrapper refused(handle); }), "The applet dll " + path + c.refusal);
        // The destructor of an object whose constructor throws never runs, so the constructor
        // itself has to free the handle it was given. A handle left open would also make the next
        // pass fail to open the board.
        EXPECT_EQ(counter(Fk5simCounterOpenGrabbers), 0);
    }
}

TEST_F(AppletProcessTest, AProcessCountThatCannotBeReadFailsTheAppletAndFreesTheBoard)
{
    const std::string path = runtimePath("applets/single-area-gray.dsg");
    {
        // framekit5 keeps a board that is open from being opened again.
        AppletWrapper open(openBoard(path));
        // The wrapper must be gone before the loop below opens the same board, hence the block
        // around this part.
        EXPECT_EQ(fk::Fk_InitEx(path.c_str(), 0, 0), nullptr);
        EXPECT_EQ(fk::Fk_getLastErrorNumber(nullptr), FkErrorBoardNotAvailable);
    }
    const struct {
        std::int32_t result; // 0: success that leaves the value at -1
        const char* message;
    } cases[] = {{0, "fk error code: 0"}, {FkErrorInvalidHandle, "fk error code: -2010"}};
    for (const auto& c : cases) {
        FkGrabber* handle = openBoard(path);
        // Set after the board is open, so the failure hits the first parameter that AppletWrapper
        // reads, the process count. A result of 0 reports success but brings no value, and the
        // applet refuses that too.
        ASSERT_EQ(control_.failNextCalls("Fk_getParameterWithType", c.result, 0, 1), 0);
        EXPECT_EQ(failureText([&] { AppletWrapper failed(handle); }), c.message);
        EXPECT_EQ(counter(Fk5simCounterOpenGrabbers), 0) << c.message;
    }
}

TEST_F(AppletProcessTest, APortThatCannotBeCreatedLeavesAGapAtTheEndOfTheList)
{
    // The applet owns the handle that the process under test borrows, so it has to outlive that
    // process.
    const std::unique_ptr<AppletWrapper> applet = appletOf(appletText(3, 64, 48, FkFormatGray8));
    ProcessWithoutPort process(applet->getFrameGrabber(), 1);
    process.createDmaPorts();
    // The count stays what the applet describes, 3, although only two ports exist. Code that walks
    // to this count must expect an empty last position: port 2 has moved up to position 1.
    EXPECT_EQ(process.getDmaPortCount(), 3u);
    EXPECT_EQ(portIds(process), (std::vector<std::int32_t>{0, 2}));
    EXPECT_TRUE(process.getDmaPortAt(2).expired());
    EXPECT_TRUE(process.getDmaPortAt(-1).expired());
}

// Memory exhaustion is no failure of one port: it ends the building of the process.
TEST_F(AppletProcessTest, MemoryExhaustionEndsTheBuildingOfThePortsInsteadOfLeavingAPortOut)
{
    const std::unique_ptr<AppletWrapper> applet = appletOf(appletText(3, 64, 48, FkFormatGray8));
    ProcessWithoutPort process(applet->getFrameGrabber(), 1, std::make_exception_ptr(std::bad_alloc()));
    EXPECT_THROW(process.createDmaPorts(), std::bad_alloc);
    // Port 0 was built before the exception and stays in the list; port 2 was never tried.
    EXPECT_EQ(portIds(process), (std::vector<std::int32_t>{0}));
}

TEST_F(AppletProcessTest, StartAndReallocationEndAtTheFirstPortThatFailsAndStopReachesEveryAcquiringPort)
{
    const std::unique_ptr<AppletWrapper> applet = appletOf(appletText(3, 64, 48, FkFormatGray8));
    AppletProcess& process = *applet->getProcesses().at(0);
    std::shared_ptr<DmaPort> ports[3];
    for (std::int32_t position = 0; position < 3; ++position)
        ports[position] = process.getDmaPortAt(position).lock();
    // Port 1 gets no buffers on purpose. It is the one that can't start, between two that can.
    ports[0]->reallocateBuffers();
    ports[2]->reallocateBuffers();

    // The ports are started in order: 0 runs, 1 raises the exception, 2 is not reached. Nothing is
    // rolled back, so a caller has to stop the process after a failed start.
    EXPECT_EQ(failureText([&] { process.startAcquisition(); }), "Acquisistion is not setup");
    EXPECT_TRUE(ports[0]->isAcquiring()) << "started before the failure, and left running";
    EXPECT_FALSE(ports[2]->isAcquiring());

    // The idle port between them neither stops the stop nor makes it fail.
    ports[2]->startAcquisition();
    EXPECT_EQ(failureText([&] { process.stopAcquisition(); }), "(nothing raised)");
    EXPECT_FALSE(ports[0]->isAcquiring());
    EXPECT_FALSE(ports[2]->isAcquiring());
    EXPECT_EQ(failureText([&] { process.stopAcquisition(); }), "Acquisition is not running") << "none acquires";

    // Now port 1 is the only one acquiring, so the reallocation gets past port 0 and ends at port
    // 1.
    ports[1]->reallocateBuffers();
    ports[1]->startAcquisition();
    // Holding the old buffers keeps them alive. Otherwise a new buffer could be given the address
    // of a freed one, and the comparison below could not tell them apart.
    const std::shared_ptr<Buffer> firstBefore = ports[0]->getBuffers().at(0);
    const std::shared_ptr<Buffer> lastBefore = ports[2]->getBuffers().at(0);
    EXPECT_EQ(failureText([&] { process.reallocateBuffers(); }), "Buffers cannot be reallocated during acquisition.");
    EXPECT_NE(ports[0]->getBuffers().at(0), firstBefore) << "a new ring";
    EXPECT_EQ(ports[2]->getBuffers().at(0), lastBefore) << "not reached";
}

TEST_F(AppletProcessTest, AProcessOfThreePortsAcquiresOnEveryPortAndTearsDownWithoutACallbackAfterwards)
{
    // Declared before the applet, so they are destroyed after it: the ports hold plain pointers to
    // them, also when an assertion ends the test early.
    RecordingObserver observers[3];
    std::unique_ptr<AppletWrapper> applet = appletOf(appletText(3, 64, 48, FkFormatGray8));
    FkGrabber* const grabber = applet->getFrameGrabber();
    AppletProcess& process = *applet->getProcesses().at(0);
    for (std::int32_t position = 0; position < 3; ++position)
        process.getDmaPortAt(position).lock()->setObserver(&observers[position]);

    // Buffers first: a port without them refuses to start.
    process.reallocateBuffers();
    process.startAcquisition();
    for (std::uint32_t dma = 0; dma < 3; ++dma)
        ASSERT_EQ(control_.deliver(grabber, dma, 3), 3) << dma;
    // Picture numbers start at 1 and buffer indices at 0, so picture 1 lies in buffer 0. Each port
    // counts for itself, which is why the same list fits all three observers.
    const std::vector<RecordingObserver::Picture> threePictures{{1, 0}, {2, 1}, {3, 2}};
    for (RecordingObserver& observer : observers)
        EXPECT_EQ(observer.pictures(), threePictures);
    process.stopAcquisition();
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 0);
    EXPECT_EQ(counter(Fk5simCounterRegisteredCallbacks), 0);

    // Torn down while acquiring: nothing reaches an observer afterwards.
    process.startAcquisition();
    for (std::uint32_t dma = 0; dma < 3; ++dma)
        ASSERT_EQ(control_.deliver(grabber, dma, 1), 1) << dma;
    applet.reset();
    EXPECT_EQ(counter(Fk5simCounterOpenGrabbers), 0);
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 0);
    EXPECT_EQ(counter(Fk5simCounterRegisteredCallbacks), 0);
    for (std::uint32_t dma = 0; dma < 3; ++dma)
        EXPECT_EQ(control_.deliver(grabber, dma, 1), FkErrorInvalidHandle);
    // Three pictures of the first run and one of the second. A fifth would mean that a callback
    // came after the tear-down.
    for (RecordingObserver& observer : observers)
        EXPECT_EQ(observer.pictures().size(), 4u);
}

TEST_F(AppletProcessTest, TheAppletEndsEveryPortOfEveryProcessBeforeItFreesTheFrameGrabber)
{
    auto applet = std::make_unique<AppletWrapper>(openBoard(runtimePath("applets/dual-process-rgb.dsg")));
    for (const auto& process : applet->getProcesses()) {
        process->reallocateBuffers();
        process->startAcquisition();
    }
    // Two processes with two ports each, one thread for each port. This makes sure that every port
    // is really running when the applet is destroyed.
    ASSERT_EQ(counter(Fk5simCounterGeneratorThreads), 4);
    // A port that reached framekit5 after Fk_FreeGrabber would find its handle gone, and that
    // failure would replace this last error of the calls without a valid handle.
    ASSERT_EQ(control_.failNextCalls("Fk_getBoardType", FkErrorInventory, 0, 1), 0);
    // Uses up the planned failure at once, so that FkErrorInventory is the last error before the
    // tear-down starts.
    ASSERT_EQ(fk::Fk_getBoardType(0), FkErrorInventory);
    applet.reset();
    EXPECT_EQ(fk::Fk_getLastErrorNumber(nullptr), FkErrorInventory) << fk::Fk_getLastErrorDescription(nullptr);
    EXPECT_EQ(counter(Fk5simCounterOpenGrabbers), 0);
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 0);
    EXPECT_EQ(counter(Fk5simCounterRegisteredCallbacks), 0);
}
