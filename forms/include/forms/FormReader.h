#pragma once

#include "Forms.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

// A form definition that cannot be read or does not fit its form class.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A resource compiled into the program: the bytes of a form definition,
// found by its name (the form class's name in capitals). Made at namespace
// scope in the file of the form class, so that it is there before the form.
class TResource {
public:
    TResource(const char* name, const unsigned char* data, std::size_t size);
};

// Reads the form definition of the class named className from the program's
// resources (the class name in capitals): sets the form's properties, creates
// its components, assigns the published fields and binds the handlers by name.
void ReadFormDefinition(TForm& form, std::string_view className, const TPublishedNames& names);

// The same from the text of a definition.
void ReadFormText(TForm& form, std::string_view text, const TPublishedNames& names);
