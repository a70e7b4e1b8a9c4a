/*
 * Holds the table of built-in parameters and finds a row by id or by name with a linear scan. The
 * rows are constant, so a returned pointer stays valid while the library is loaded and needs no
 * lock. Grabber takes scope, type and write access from the row to decide how a call is answered.
 */
#include "BuiltInParameters.h"

#include "framekit5/framekit5.h"

namespace fk5 {

namespace {

constexpr BuiltInParameter kBuiltIn[] = {
    {FK_WIDTH, "FK_WIDTH", FkTypeUInt32, ParameterScope::DmaChannel, true},
    {FK_HEIGHT, "FK_HEIGHT", FkTypeUInt32, ParameterScope::DmaChannel, true},
    {FK_XOFFSET, "FK_XOFFSET", FkTypeUInt32, ParameterScope::DmaChannel, true},
    {FK_YOFFSET, "FK_YOFFSET", FkTypeUInt32, ParameterScope::DmaChannel, true},
    {FK_FORMAT, "FK_FORMAT", FkTypeInt32, ParameterScope::DmaChannel, false},
    {FkParamDmaCount, nullptr, FkTypeInt32, ParameterScope::Process, false},
    {FkParamCameraPortCount, nullptr, FkTypeInt32, ParameterScope::Process, false},
    {FkParamProcessCount, nullptr, FkTypeInt32, ParameterScope::Process, false},
    {FkParamDmaId, nullptr, FkTypeInt32, ParameterScope::Process, false},
    {FkParamCameraIndex, nullptr, FkTypeInt32, ParameterScope::Process, false},
    {FkParamImageTimestamp, nullptr, FkTypeUInt64, ParameterScope::Buffer, false},
};

} // namespace

const BuiltInParameter* findBuiltInParameter(std::int32_t id)
{
    for (const BuiltInParameter& parameter : kBuiltIn)
        if (parameter.id == id)
            return &parameter;
    return nullptr;
}

const BuiltInParameter* findBuiltInParameter(std::string_view name)
{
    // Nameless rows are skipped first, because comparing a string_view with a null pointer is
    // undefined.
    for (const BuiltInParameter& parameter : kBuiltIn)
        if (parameter.name != nullptr && name == parameter.name)
            return &parameter;
    return nullptr;
}

} // namespace fk5
