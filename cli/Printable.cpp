// What equitide-cli's messages show of a text, on every system.
#include "Output.h"

#include <cstdio>

namespace equitide::cli {

namespace {

// The length of the UTF-8 sequence at text[i] if it is a valid one (no
// overlong forms, no surrogates, nothing above U+10FFFF), else 0.
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

void AppendEscaped(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
        out += escaped;
    }
}

} // namespace

std::string Printable(std::string_view text, std::size_t characters)
{
    std::string out;
    std::size_t i = 0;
    for (std::size_t shown = 0; i < text.size() && shown < characters; ++shown) {
        const std::size_t length = SequenceLength(text, i);
        const std::string_view piece = text.substr(i, length == 0 ? 1 : length);
        const unsigned lead = static_cast<unsigned char>(piece[0]);
        // Invalid bytes, C0 controls, DEL and the C1 controls U+0080..U+009F.
        const bool control = lead < 0x20 || lead == 0x7F
                             || (lead == 0xC2 && length == 2 && static_cast<unsigned char>(piece[1]) < 0xA0);
        // The bidirectional embeddings, overrides and isolates
        // (U+202A..U+202E, U+2066..U+2069) would reorder what the terminal
        // shows after them: a name could pass for another.
        const auto second = [&] { return static_cast<unsigned char>(piece[1]); };
        const auto third = [&] { return static_cast<unsigned char>(piece[2]); };
        const bool bidi = length == 3 && lead == 0xE2
                          && ((second() == 0x80 && third() >= 0xAA && third() <= 0xAE)
                              || (second() == 0x81 && third() >= 0xA6 && third() <= 0xA9));
        if (length == 0 || control)
            AppendEscaped(out, piece);
        else if (bidi) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", 0x2000u + (second() & 0x3Fu) * 64u + (third() & 0x3Fu));
            out += escaped;
        }
        else
            out += piece;
        i += piece.size();
    }
    if (i < text.size())
        out += "...";
    return out;
}

} // namespace equitide::cli
