// Where a sweep program reads another build's sweep from: a file, or "-" for
// standard input.
#pragma once

#include <cstring>
#include <fstream>
#include <iostream>

// Calls compare with the stream that name names; a file that cannot be read
// is status 2, with one line from program.
template <class Compare>
int CompareSweepFrom(const char* program, const char* name, Compare compare)
{
    if (std::strcmp(name, "-") == 0)
        return compare(std::cin);
    std::ifstream file(name);
    if (!file) {
        std::cerr << program << ": cannot read " << name << "\n";
        return 2;
    }
    return compare(file);
}
