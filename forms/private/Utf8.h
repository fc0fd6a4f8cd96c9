// UTF-8 as the canvas reads it (private to the forms library).
#pragma once

#include <string_view>
#include <vector>

namespace equitide::forms {

// The code points of UTF-8 text. A byte that does not begin a well-formed
// sequence (overlong, a surrogate, beyond U+10FFFF, cut short) stands for
// U+FFFD, and decoding goes on with the next byte.
inline std::vector<char32_t> Decode(std::string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0, least = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            length = 2, c = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, c = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, c = lead & 0x07, least = 0x10000;
        bool valid = length > 0 && i + std::size_t(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        valid = valid && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        out.push_back(valid ? c : U'\uFFFD');
        i += valid ? std::size_t(length) : 1;
    }
    return out;
}

} // namespace equitide::forms
