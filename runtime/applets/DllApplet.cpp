// A DLL applet of the framekit5 stand-in: its description says that the applet does not offer
// the DMA count (3050), so that the count is known only through "Info", which the builds with
// QT_APPLET_EXPORTS_INFO export and the NoInfoApplet build leaves out. "Info" answers
// QT_APPLET_INFO_DMA_COUNT, by default the two DMA channels of process 0; builds that test a
// wrong answer set another, and QT_APPLET_SECOND_PROCESS gives the applet a process 1 whose
// channels a count too large would take for process 0's.
#include "framekit5/fk5sim.h"
#include "framekit5/framekit5.h"

#if defined(_WIN32)
#define QT_APPLET_EXPORT extern "C" __declspec(dllexport)
#else
#define QT_APPLET_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if !defined(QT_APPLET_INFO_DMA_COUNT)
#define QT_APPLET_INFO_DMA_COUNT 2
#endif

#define QT_APPLET_DMA_SECTION(id, width, height)                                                              \
    "[dma " #id "]\n"                                                                                          \
    "width = " #width "\n"                                                                                     \
    "height = " #height "\n"                                                                                   \
    "format = 3\n"                                                                                             \
    "frame-rate = 30\n"

#if defined(QT_APPLET_SECOND_PROCESS)
#define QT_APPLET_PROCESS_1                                                                                    \
    "[process 1]\n"                                                                                            \
    "dma = 2 3\n"                                                                                              \
    "camera-ports = 1\n" QT_APPLET_DMA_SECTION(2, 256, 192) QT_APPLET_DMA_SECTION(3, 128, 96)
#else
#define QT_APPLET_PROCESS_1 ""
#endif

namespace {

constexpr const char kDescription[] = "framekit5 applet 1\n"
                                      "name = " QT_APPLET_NAME "\n"
                                      "unavailable = 3050\n"
                                      "[process 0]\n"
                                      "dma = 0 1\n"
                                      "camera-ports = 0\n" QT_APPLET_DMA_SECTION(0, 1024, 768)
                                          QT_APPLET_DMA_SECTION(1, 512, 384) QT_APPLET_PROCESS_1;

} // namespace

QT_APPLET_EXPORT const char* fk5sim_appletDescription(void) { return kDescription; }

#if defined(QT_APPLET_EXPORTS_INFO)
QT_APPLET_EXPORT int32_t Info(int32_t code, int32_t reserved1, int32_t reserved2, int32_t reserved3, int32_t reserved4)
{
    const bool reservedAreZero = reserved1 == 0 && reserved2 == 0 && reserved3 == 0 && reserved4 == 0;
    return code == FkAppletInfoDmaCount && reservedAreZero ? QT_APPLET_INFO_DMA_COUNT : FkErrorInvalidArgument;
}
#endif
