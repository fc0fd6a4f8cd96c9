#include "TemporaryNames.h"

namespace equitide::cli {

namespace {

// The seed of each set of names: a fresh one, so that two copies of the
// tool writing beside one name do not try the same names.
std::uint64_t Seed()
{
    std::random_device seed;
    return seed();
}

} // namespace

template <class Char>
TemporaryNames<Char>::TemporaryNames(std::basic_string_view<Char> base, std::basic_string_view<Char> letters,
                                     std::basic_string_view<Char> suffix)
    : letters_(letters), suffix_(suffix), random_(Seed())
{
    stem_ = Char('.');
    if (base.size() <= 200)
        stem_ += base;
    else
        for (const char c : std::string_view("equitide-cli"))
            stem_ += Char(c);
    stem_ += Char('.');
}

template <class Char>
std::basic_string<Char> TemporaryNames<Char>::Next()
{
    std::basic_string<Char> name = stem_;
    for (int k = 0; k < 8; ++k)
        name += letters_[random_() % letters_.size()];
    name += suffix_;
    return name;
}

template class TemporaryNames<char>;
template class TemporaryNames<wchar_t>;

} // namespace equitide::cli
