// A table case's name as a GoogleTest name: letters and digits, words
// joined by '_'.
#pragma once

#include <cctype>
#include <string>

inline std::string TestName(const char* name)
{
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            out += *p;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}
