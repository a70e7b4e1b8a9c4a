#pragma once

#include "framekit/FramekitEntryPointList.h"
#include "platform/SharedLibrary.h"

#include <cstddef>
#include <cstdint>

/// The entry points of framekit5, in table order.
enum class FramekitEntryPoint : std::size_t {
#define QT_FRAMEKIT_ENUMERATOR(name) name,
    QT_FRAMEKIT_ENTRY_POINTS(QT_FRAMEKIT_ENUMERATOR, QT_FRAMEKIT_ENUMERATOR)
#undef QT_FRAMEKIT_ENUMERATOR
};

#define QT_FRAMEKIT_COUNT(name) +1
inline constexpr std::size_t kFramekitEntryPointCount = 0 QT_FRAMEKIT_ENTRY_POINTS(QT_FRAMEKIT_COUNT, QT_FRAMEKIT_COUNT);
#undef QT_FRAMEKIT_COUNT
static_assert(kFramekitEntryPointCount == 106, "framekit5 has 106 entry points");

/// What a call-through function returns, as a number, for an entry point that framekit5 lacks
/// or while framekit5 cannot be opened.
inline constexpr std::int32_t kFramekitMissingEntry = -2130;

/// The process-wide table of framekit5's entry points: one slot per entry point, null until
/// framekit5 has been loaded and also afterwards when framekit5 does not export that name. The
/// `Fk_InitEx` slot is the loaded mark. Nothing clears the table, and framekit5 is never
/// unloaded once opened.
///
/// Thread-safe without a lock: the slots are atomics. A load stores every slot (relaxed) and
/// the `Fk_InitEx` slot last (release); isLoaded reads it with acquire, so a caller that finds
/// framekit5 loaded sees every slot of that load. Loads that overlap store the same values.
class FramekitEntryPoints {
public:
    FramekitEntryPoints() = delete;

    /// Opens framekit5 from the bin directory below `root` (null: the runtime root) and
    /// resolves its entry points: 0, or -2130 when it cannot be opened.
    static std::int32_t loadFramekit(const char* root);
    /// Stores in each slot the address that `library` exports under the slot's name, or null.
    static void resolveEntryPoints(const SharedLibrary& library);

    /// True once a load found framekit5 with its `Fk_InitEx` export.
    static bool isLoaded();
    /// The slot of an entry point: its address in framekit5, or null.
    static void* address(FramekitEntryPoint entry);
    /// The name under which an entry point is looked up.
    static const char* name(FramekitEntryPoint entry);
};
