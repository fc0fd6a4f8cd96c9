// The names of the temporary files that a picture is written to beside the
// name it replaces, on both systems.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace equitide::cli {

// How many names are tried before the folder is taken to be full of them.
constexpr int TemporaryAttempts = 100;

// Candidate names for a temporary beside base, each
// ".BASE.XXXXXXXX" + suffix: eight characters drawn at random from letters,
// a leading dot that keeps it out of plain listings, and
// ".equitide-cli.XXXXXXXX" + suffix for a base of more than 200 characters
// (bytes on POSIX, UTF-16 units on Windows), so that the name stays short
// enough for the folder. Each system gives its letters (both cases where
// names are case-sensitive) and suffix, and makes each candidate with its
// own exclusive create.
template <class Char>
class TemporaryNames {
public:
    TemporaryNames(std::basic_string_view<Char> base, std::basic_string_view<Char> letters,
                   std::basic_string_view<Char> suffix = {});

    std::basic_string<Char> Next();

private:
    std::basic_string<Char> stem_;
    std::basic_string_view<Char> letters_;
    std::basic_string_view<Char> suffix_;
    std::mt19937_64 random_;
};

extern template class TemporaryNames<char>;
extern template class TemporaryNames<wchar_t>;

} // namespace equitide::cli
