// A DLL applet of the framekit5 stand-in: its description says that the applet does not offer
// the DMA count (3050), so that the count is known only through "Info", which the
// InfoOnlyApplet build exports and the NoInfoApplet build leaves out.
#include "framekit5/fk5sim.h"
#include "framekit5/framekit5.h"

#if defined(_WIN32)
#define QT_APPLET_EXPORT extern "C" __declspec(dllexport)
#else
#define QT_APPLET_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr const char kDescription[] = "framekit5 applet 1\n"
                                      "name = " QT_APPLET_NAME "\n"
                                      "unavailable = 3050\n"
                                      "[process 0]\n"
                                      "dma = 0 1\n"
                                      "camera-ports = 0\n"
                                      "[dma 0]\n"
                                      "width = 1024\n"
                                      "height = 768\n"
                                      "format = 3\n"
                                      "frame-rate = 30\n"
                                      "[dma 1]\n"
                                      "width = 512\n"
                                      "height = 384\n"
                                      "format = 3\n"
                                      "frame-rate = 30\n";

} // namespace

QT_APPLET_EXPORT const char* fk5sim_appletDescription(void) { return kDescription; }

#if defined(QT_APPLET_EXPORTS_INFO)
QT_APPLET_EXPORT int32_t Info(int32_t code, int32_t reserved1, int32_t reserved2, int32_t reserved3, int32_t reserved4)
{
    constexpr int32_t dmaCount = 2; // the DMA channels of process 0 above
    const bool reservedAreZero = reserved1 == 0 && reserved2 == 0 && reserved3 == 0 && reserved4 == 0;
    return code == FkAppletInfoDmaCount && reservedAreZero ? dmaCount : FkErrorInvalidArgument;
}
#endif
