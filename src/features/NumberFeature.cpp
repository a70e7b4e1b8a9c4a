/*
 * Converts between the atomic value and the host's decimal text, and instantiates the template for
 * its three value types.
 */
#include "features/NumberFeature.h"

#include "features/HostTextBuffer.h"
#include "features/ValueText.h"
#include "features/XAVException.h"

#include <optional>
#include <stdexcept>
#include <string>

template <NumberFeatureValue Value> NumberFeature<Value>::NumberFeature() { setType(FeatureType::Integer); }

template <NumberFeatureValue Value> void NumberFeature<Value>::doRead(char* value)
{
    // At most 20 characters: always fits the host's buffer.
    copyToBuffer(value, std::to_string(getValue()));
}

template <NumberFeatureValue Value> void NumberFeature<Value>::doWrite(const char* value)
{
    const std::optional<Value> parsed = parseDecimal<Value>(value);
    // Nothing is stored before this check, so a refused text keeps the old value. "2147483648" is
    // refused for std::int32_t but accepted for std::uint32_t.
    if (!parsed)
        throw XAVException("Cannot parse char array to a number value");
    setValue(*parsed);
}

template <NumberFeatureValue Value> void NumberFeature<Value>::doExecute()
{
    throw std::runtime_error("Execute function is not implemented for int feature.");
}

// The member definitions above are visible only here, so a type added to NumberFeatureValue needs
// its own line here and an extern one in the header.
template class NumberFeature<std::int32_t>;
template class NumberFeature<std::uint32_t>;
template class NumberFeature<std::uint64_t>;
