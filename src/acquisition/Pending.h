#pragma once

#include "features/XAVException.h"

/// No image is ready yet: the exported functions report success and a pending image.
class Pending : public XAVException {
public:
    using XAVException::XAVException;
};
