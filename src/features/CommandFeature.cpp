/*
 * Runs a stored function as the feature's action. The constructor installs one that raises, so
 * executing an unconfigured command fails with a readable text.
 */
#include "features/CommandFeature.h"

#include <stdexcept>

CommandFeature::CommandFeature() : command_([] { throw std::runtime_error("No function is defined for the command."); })
{
    setType(FeatureType::Command);
}

void CommandFeature::doRead(char* /*value*/)
{
    throw std::runtime_error("Read function is not implemented for command feature.");
}

void CommandFeature::doWrite(const char* /*value*/)
{
    throw std::runtime_error("Write function is not implemented for command feature.");
}
