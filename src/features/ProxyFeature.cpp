/*
 * Starts all three functions as refusals, so an operation left unconfigured raises XAVException
 * instead of std::bad_function_call.
 */
#include "features/ProxyFeature.h"

#include "features/XAVException.h"

namespace {

[[noreturn]] void refuseMissingFunction() { throw XAVException("This function is not implemented."); }

} // namespace

ProxyFeature::ProxyFeature()
    : read_([](char*) { refuseMissingFunction(); }),
      write_([](const char*) { refuseMissingFunction(); }),
      execute_([] { refuseMissingFunction(); })
{
}
