#pragma once

#include "features/XAVException.h"

/// An applet whose own answers cannot be right (the applet file is the user's input). Unlike a
/// process or a port that merely cannot be built, which is left out in silence, it fails the
/// whole applet with its text, so that the user learns what is wrong with the file.
class InvalidApplet : public XAVException {
public:
    using XAVException::XAVException;
};
