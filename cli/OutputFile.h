// What the two systems' picture files share: the form of the system's side
// behind OutputFile, and the wording of every "cannot write" message.
#pragma once

#include "Output.h"

#include <memory>
#include <string>
#include <string_view>

namespace equitide::cli {

// A picture file as the system writes it (posix/Output.cpp,
// windows/Output.cpp). OutputFile sends the bytes for standard output to
// WriteStandardOutput itself, so Write and Commit are called only for a
// target that is not standard output.
class OutputFile::File {
public:
    virtual ~File() = default;
    virtual bool IsStandardOutput() const = 0;
    virtual void Write(std::string_view bytes) = 0;
    virtual void Commit() = 0;
};

// Looks at name (as OutputFile describes) and returns its system's file;
// throws WriteError for a name that cannot be written.
std::unique_ptr<OutputFile::File> OpenFile(std::string name);

// "cannot write NAME: REASON", with name as the user gave it made printable.
std::string CannotWrite(std::string_view name, std::string_view reason);

// "cannot write standard output: REASON".
std::string CannotWriteStandardOutput(std::string_view reason);

} // namespace equitide::cli
