#pragma once
// Texts handed to the host through its 256-byte buffers: at most 255 characters and a zero.

#include <cstddef>
#include <string_view>

/// Size of every host text buffer (feature values, names, attribute and error texts).
inline constexpr std::size_t kHostTextBufferSize = 256;
/// Longest text that fits a host text buffer with its terminating zero.
inline constexpr std::size_t kHostTextMaxLength = kHostTextBufferSize - 1;

/// Copies the first min(size, 255) characters of `text` into `destination` and a zero behind
/// them: at most 256 bytes. `destination` is the caller's to check. Reentrant.
void copyToBuffer(char* destination, std::string_view text);

/// As above for the first `length` characters of the zero-terminated `source`, which ends the
/// copy at its zero when that comes first; a null source copies as the empty text. At most
/// min(length, 255) characters of `source` are read, and none behind its zero.
void copyToBuffer(char* destination, std::size_t length, const char* source);
