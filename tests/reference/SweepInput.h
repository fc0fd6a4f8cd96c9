// How a sweep program reads another build's sweep: from a file, or "-" for
// standard input, a line at a time, each line's words apart.
#pragma once

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// The words of a sweep's line, as they were written apart by spaces.
inline std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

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
