#include "features/HostTextBuffer.h"

#include <algorithm>
#include <cstring>

void copyToBuffer(char* destination, std::string_view text)
{
    const std::size_t length = std::min(text.size(), kHostTextMaxLength);
    std::copy_n(text.data(), length, destination);
    destination[length] = '\0';
}

void copyToBuffer(char* destination, std::size_t length, const char* source)
{
    if (source == nullptr) {
        copyToBuffer(destination, std::string_view());
        return;
    }
    // The source may end before `length`: nothing behind its zero is read.
    copyToBuffer(destination, std::string_view(source, strnlen(source, std::min(length, kHostTextMaxLength))));
}
