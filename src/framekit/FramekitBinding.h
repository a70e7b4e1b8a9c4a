#pragma once
// The call-through functions of framekit5: fk::Fk_AcquireEx(...) and its siblings, one for each
// CALLED entry of FramekitEntryPointList.h, with the entry point's name and the signature of
// its prototype in framekit5.h. They are in namespace fk because framekit5.h declares the
// maker's functions under the same names in the global namespace; the adapter never links
// those and calls only these.
//
// Each call-through loads framekit5 first while it is not loaded (Fk_InitLibraries and
// Fk_InitLibrariesEx from the root they are given, every other one from the runtime root),
// then calls through the entry point's slot with the arguments unchanged. A missing entry point
// (or library) calls nothing and returns -2130 for a number, null for a handle, pointer or
// text, and nothing for no result. Thread-safe, as the table is.

#include "framekit/FramekitEntryPoints.h"
#include "framekit5/framekit5.h"

#include <tuple>
#include <type_traits>

namespace fk {

namespace detail {

template <typename Result>
Result missingEntryResult()
{
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return static_cast<Result>(kFramekitMissingEntry);
}

template <FramekitEntryPoint entry, typename Signature>
struct CallThrough;

template <FramekitEntryPoint entry, typename Result, typename... Arguments>
struct CallThrough<entry, Result(Arguments...)> {
    static Result call(Arguments... arguments)
    {
        if (!FramekitEntryPoints::isLoaded())
            FramekitEntryPoints::loadFramekit(rootOf(arguments...));
        const auto function = reinterpret_cast<Result (*)(Arguments...)>(FramekitEntryPoints::address(entry));
        if (function == nullptr)
            return missingEntryResult<Result>();
        return function(arguments...);
    }

private:
    static const char* rootOf([[maybe_unused]] const Arguments&... arguments)
    {
        if constexpr (entry == FramekitEntryPoint::Fk_InitLibraries || entry == FramekitEntryPoint::Fk_InitLibrariesEx)
            return std::get<0>(std::forward_as_tuple(arguments...));
        else
            return nullptr;
    }
};

} // namespace detail

#define QT_FRAMEKIT_CALL_THROUGH(name) \
    inline constexpr auto& name = detail::CallThrough<FramekitEntryPoint::name, decltype(::name)>::call;
#define QT_FRAMEKIT_LOOKED_UP_ONLY(name)
QT_FRAMEKIT_ENTRY_POINTS(QT_FRAMEKIT_CALL_THROUGH, QT_FRAMEKIT_LOOKED_UP_ONLY)
#undef QT_FRAMEKIT_CALL_THROUGH
#undef QT_FRAMEKIT_LOOKED_UP_ONLY

} // namespace fk
