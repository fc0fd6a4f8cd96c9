#pragma once

#include "Forms.h"

#include <stdexcept>
#include <string_view>

// A form definition that cannot be read or does not fit its form class.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the form definition of the class named className from the program's
// resources (the class name in capitals): sets the form's properties, creates
// its components, assigns the published fields and binds the handlers by name.
void ReadFormDefinition(TForm& form, std::string_view className, const TPublishedNames& names);

// The same from the text of a definition.
void ReadFormText(TForm& form, std::string_view text, const TPublishedNames& names);
