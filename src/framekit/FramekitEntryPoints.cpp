/*
 * Loads the framekit5 library and keeps the address of each listed entry point in a table of
 * atomic slots, which the call-throughs read by enum value. One slot doubles as the sign that
 * loading is complete.
 */
#include "framekit/FramekitEntryPoints.h"

#include "platform/RuntimeRoot.h"

#include <atomic>
#include <memory>

namespace {

constexpr const char* kNames[] = {
#define QT_FRAMEKIT_NAME(name) #name,
    QT_FRAMEKIT_ENTRY_POINTS(QT_FRAMEKIT_NAME, QT_FRAMEKIT_NAME)
#undef QT_FRAMEKIT_NAME
};
static_assert(std::size(kNames) == kFramekitEntryPointCount);

constinit std::atomic<void*> slots[kFramekitEntryPointCount] = {};

constexpr std::size_t kLoadedMark = static_cast<std::size_t>(FramekitEntryPoint::Fk_InitEx);

} // namespace

std::int32_t FramekitEntryPoints::loadFramekit(const char* root)
{
    // Opened without free on destroy: framekit5 stays loaded when the object goes.
    const std::unique_ptr<SharedLibrary> library = openRuntimeLibrary("framekit5", root);
    // Leaves the slots untouched, so isLoaded stays as it was and a later call can try again.
    if (library == nullptr)
        return kFramekitMissingEntry;
    resolveEntryPoints(*library);
    return 0;
}

void FramekitEntryPoints::resolveEntryPoints(const SharedLibrary& library)
{
    for (std::size_t slot = 0; slot < kFramekitEntryPointCount; ++slot)
        if (slot != kLoadedMark)
            slots[slot].store(getLibrarySymbol(library.handle(), kNames[slot]), std::memory_order_relaxed);
    // Stored last with release: a thread that sees this slot filled through the acquire in
    // isLoaded also sees the others, which is why address can read relaxed.
    slots[kLoadedMark].store(getLibrarySymbol(library.handle(), kNames[kLoadedMark]), std::memory_order_release);
}

bool FramekitEntryPoints::isLoaded() { return slots[kLoadedMark].load(std::memory_order_acquire) != nullptr; }

void* FramekitEntryPoints::address(FramekitEntryPoint entry)
{
    return slots[static_cast<std::size_t>(entry)].load(std::memory_order_relaxed);
}

const char* FramekitEntryPoints::name(FramekitEntryPoint entry) { return kNames[static_cast<std::size_t>(entry)]; }
