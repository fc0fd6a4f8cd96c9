// The picture file as both systems have it: standard output written as
// standard output, everything else handed to the system's side.
#include "OutputFile.h"

#include <utility>

namespace equitide::cli {

OutputFile::OutputFile(std::string name) : file_(OpenFile(std::move(name))) {}
OutputFile::~OutputFile() = default;

bool OutputFile::IsStandardOutput() const { return file_->IsStandardOutput(); }

void OutputFile::Write(std::string_view bytes)
{
    if (IsStandardOutput()) {
        WriteStandardOutput(bytes);
        return;
    }
    file_->Write(bytes);
}

// Standard output is closed at the tool's end, as after every subcommand.
void OutputFile::Commit()
{
    if (!IsStandardOutput())
        file_->Commit();
}

std::string CannotWrite(std::string_view name, std::string_view reason)
{
    std::string message = "cannot write ";
    message += Printable(name);
    message += ": ";
    message += reason;
    return message;
}

std::string CannotWriteStandardOutput(std::string_view reason)
{
    std::string message = "cannot write standard output: ";
    message += reason;
    return message;
}

} // namespace equitide::cli
