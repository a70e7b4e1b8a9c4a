#include "features/HostTextBuffer.h"

#include <algorithm>

void copyToBuffer(char* destination, std::string_view text)
{
    const std::size_t length = std::min(text.size(), kHostTextMaxLength);
    std::copy_n(text.data(), length, destination);
    destination[length] = '\0';
}

void copyToBuffer(char* destination, std::size_t length, const char* source)
{
    if (source == nullptr)
        length = 0;
    copyToBuffer(destination, std::string_view(source, std::min(length, kHostTextMaxLength)));
}
