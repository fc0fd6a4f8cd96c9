// Runs a program with arguments and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;        // the exit status, or 128 + signal when killed by one
    std::string out, err;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
