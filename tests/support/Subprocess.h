// Runs a program with arguments and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;        // the exit status, or 128 + signal when killed by one
    std::string out, err;
};

// Where the child's standard output goes: collected into RunResult::out, or
// closed, or a path opened for writing, or a descriptor of the caller's.
struct StandardOutput {
    enum Kind { Collected, Closed, Path, Descriptor } kind = Collected;
    std::string path;
    int fd = -1;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const StandardOutput& out = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
