#pragma once
// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF, and no sequence cut short (as a
// byte-wise backspace can leave one).
#include <cstddef>
#include <string_view>

// Length of the well-formed multi-byte sequence starting at `i`, 0 when
// there is none (an ASCII byte is no multi-byte sequence).
size_t utf8SequenceLength(std::string_view text, size_t i);
bool isValidUtf8(std::string_view text);
