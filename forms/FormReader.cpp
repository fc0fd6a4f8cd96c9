/*
 * Turns a form's text definition into live controls, in a single pass that stops with EReadError
 * at the first problem. Start-up objects register the definitions in a shared list; a lookup by
 * class name picks one and hands its text to a reader. The reader takes a line at a time and keeps
 * a stack of the objects still open, so a property goes to the innermost one and a new control
 * becomes its child. Handlers and form fields are bound by name through the published names the
 * caller supplies. Controls made before a failure are not undone here.
 */
#include "forms/FormReader.h"

#include "forms/ExtCtrls.h"

#include "private/Platform.h"

#include <cctype>
#include <charconv>
#include <string>
#include <vector>

// The definition is text, one item a line:
//
//   object FrmMain: TFrmMain        a component, its name and class
//     Left = 200                    a property: integer, 'text', identifier or []
//     OnCreate = FormCreate         an event, bound to the published handler
//   end
//
// The outermost object is the form itself; nested objects are its components,
// each the child of the object around it.

namespace {

// kind tells which member holds the value: integer for Integer, text for Text and Identifier,
// neither for Set. A Set passes only where the value is ignored, as with the font properties;
// every other known property rejects it.
struct Value {
    enum Kind { Integer, Text, Identifier, Set } kind;
    long long integer = 0;
    std::string text;
};

// Also strips the carriage return left by CRLF line ends, without which "end\r" would not match
// "end". The casts matter because isspace is undefined for negative char values.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

class Reader {
public:
    Reader(TForm& form, const TPublishedNames& names) : form_(form), names_(names) {}

    void Read(std::string_view text)
    {
        std::size_t start = 0;
        // With <= the piece after the last newline is read too, even when empty: "a\n" gives "a"
        // and then an empty line. When no newline is left, end is the text's size, so start passes
        // it and the loop ends.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            ++line_;
            Line(Trim(text.substr(start, end - start)));
            start = end + 1;
        }
        if (!stack_.empty())
            Fail("the definition ends inside object " + stack_.back().control->Name);
        if (!sawForm_)
            Fail("the definition holds no form");
    }

private:
    // An object whose "end" has not come yet. Its bounds are gathered here and applied together by
    // End; any that the definition omits stay 0.
    struct Open {
        TControl* control;
        int left = 0, top = 0, width = 0, height = 0;
    };

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw EReadError("Form definition, line " + std::to_string(line_) + ": " + what);
    }

    void Line(std::string_view line)
    {
        if (line.empty())
            return;
        if (line.starts_with("object "))
            return Object(Trim(line.substr(7)));
        if (line == "end")
            return End();
        const std::size_t eq = line.find('=');
        // A property needs an open object, since Property reads the top of the stack unchecked.
        // The split is at the first '=', so a quoted text may contain more of them.
        if (eq == std::string_view::npos || stack_.empty())
            Fail("expected 'object', 'end' or a property");
        Property(Trim(line.substr(0, eq)), Parse(Trim(line.substr(eq + 1))));
    }

    void Object(std::string_view header)
    {
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos)
            Fail("expected 'object Name: TClass'");
        const std::string name(Trim(header.substr(0, colon)));
        const std::string_view cls = Trim(header.substr(colon + 1));
        // An empty stack means this is the outermost object. It is the caller's existing form, so
        // nothing is created, and its class name is not compared with anything.
        if (stack_.empty()) {
            if (sawForm_)
                Fail("a second form");
            sawForm_ = true;
            form_.Name = name;
            stack_.push_back({&form_});
            return;
        }
        std::unique_ptr<TControl> control;
        if (cls == "TPanel")
            control = std::make_unique<TPanel>(stack_.back().control);
        else if (cls == "TImage")
            control = std::make_unique<TImage>(stack_.back().control);
        else
            Fail("unknown class " + std::string(cls));
        control->Name = name;
        // Taken before the move below empties the pointer; the field binding and the stack still
        // need the address.
        TControl* raw = control.get();
        form_.Adopt(std::move(control));
        // A name without a published field is accepted. Where there is one, the setter returns
        // false if the control is of another class.
        if (const auto* field = names_.Field(name); field != nullptr && !(*field)(raw))
            Fail("field " + name + " is not of class " + std::string(cls));
        stack_.push_back({raw});
    }

    // Applies the gathered bounds. The form's size includes the design system's frame, which
    // SetDesignBounds takes off: 408 x 327 becomes 400 x 300. Children end before their parent, so
    // their bounds are set first.
    void End()
    {
        if (stack_.empty())
            Fail("'end' without 'object'");
        const Open& o = stack_.back();
        if (o.control == &form_) {
            form_.SetDesignBounds(o.left, o.top, o.width, o.height);
        } else {
            o.control->Left = o.left;
            o.control->Top = o.top;
            o.control->Width = o.width;
            o.control->Height = o.height;
        }
        stack_.pop_back();
    }

    // The first character decides the kind: a quote starts a text, a digit or minus a number, and
    // the rest must be a name. The text 'it''s' yields it's.
    Value Parse(std::string_view v) const
    {
        if (v.empty())
            Fail("a property without a value");
        if (v == "[]")
            return {Value::Set, 0, {}};
        if (v.front() == '\'') {
            if (v.size() < 2 || v.back() != '\'')
                Fail("unterminated text");
            std::string text;
            for (std::size_t i = 1; i + 1 < v.size(); ++i) {
                text += v[i];
                if (v[i] == '\'')
                    ++i; // '' stands for one quote
            }
            return {Value::Text, 0, text};
        }
        if (v.front() == '-' || std::isdigit(static_cast<unsigned char>(v.front()))) {
            long long n = 0;
            // The number must use up the whole value: "12px" stops at the p and fails, as does one
            // too large for long long.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size())
                Fail("malformed number " + std::string(v));
            return {Value::Integer, n, {}};
        }
        for (char c : v)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                Fail("malformed value " + std::string(v));
        return {Value::Identifier, 0, std::string(v)};
    }

    int Integer(const Value& v) const
    {
        // The limits keep the narrowing to int exact.
        if (v.kind != Value::Integer || v.integer < -1000000 || v.integer > 1000000)
            Fail("expected a whole number");
        return int(v.integer);
    }

    const std::string& Identifier(const Value& v) const
    {
        if (v.kind != Value::Identifier)
            Fail("expected a name");
        return v.text;
    }

    // Event is deduced from the lookup's result, so a handler published with another signature
    // counts as missing. Callers run Identifier first, so a value that is no name fails before the
    // lookup.
    template <class Event>
    Event Handler(const Value& v, const Event* found) const
    {
        if (found == nullptr)
            Fail("the form class publishes no handler " + Identifier(v) + " of this event's type");
        return *found;
    }

    void Property(std::string_view name, const Value& v)
    {
        // Bounds and Align apply to any object and are tried first; other names depend on the
        // object's class. Object creates only panels and images, so the two casts cover every
        // control but the form.
        Open& o = stack_.back();
        if (name == "Left")
            o.left = Integer(v);
        else if (name == "Top")
            o.top = Integer(v);
        else if (name == "Width")
            o.width = Integer(v);
        else if (name == "Height")
            o.height = Integer(v);
        else if (name == "Align") {
            const std::string& a = Identifier(v);
            if (a != "alClient" && a != "alNone")
                Fail("unknown alignment " + a);
            o.control->Align = a == "alClient" ? alClient : alNone;
        } else if (o.control == &form_)
            FormProperty(name, v);
        else if (auto* panel = dynamic_cast<TPanel*>(o.control))
            PanelProperty(*panel, name, v);
        else if (auto* image = dynamic_cast<TImage*>(o.control))
            ImageProperty(*image, name, v);
    }

    void FormProperty(std::string_view name, const Value& v)
    {
        if (name == "Caption") {
            if (v.kind != Value::Text)
                Fail("expected a text");
            form_.Caption = v.text;
        } else if (name == "OnCreate") {
            form_.OnCreate = Handler(v, names_.NotifyMethod(Identifier(v)));
        } else if (name.starts_with("Font.") || name == "PixelsPerInch" || name == "TextHeight") {
            // The design system's font and resolution. The layout is kept in
            // pixels as stored, and no control of a form shows text in the
            // form's font, so these are read and not needed further.
        } else {
            Unknown(name);
        }
    }

    void PanelProperty(TPanel& panel, std::string_view name, const Value& v)
    {
        if (name == "BevelInner" || name == "BevelOuter") {
            const std::string& b = Identifier(v);
            // Bad never returns, but its TBevelCut return type lets it stand as the last branch of
            // this conditional.
            const TBevelCut cut = b == "bvLowered" ? bvLowered : b == "bvRaised" ? bvRaised : b == "bvNone" ? bvNone : Bad(b);
            (name == "BevelInner" ? panel.BevelInner : panel.BevelOuter) = cut;
        } else if (name == "TabOrder") {
            panel.TabOrder = Integer(v);
        } else if (name == "OnResize") {
            panel.OnResize = Handler(v, names_.NotifyMethod(Identifier(v)));
        } else {
            Unknown(name);
        }
    }

    void ImageProperty(TImage& image, std::string_view name, const Value& v)
    {
        if (name == "OnDblClick")
            image.OnDblClick = Handler(v, names_.NotifyMethod(Identifier(v)));
        else if (name == "OnMouseDown")
            image.OnMouseDown = Handler(v, names_.MouseMethod(Identifier(v)));
        else if (name == "OnMouseUp")
            image.OnMouseUp = Handler(v, names_.MouseMethod(Identifier(v)));
        else if (name == "OnMouseMove")
            image.OnMouseMove = Handler(v, names_.MouseMoveMethod(Identifier(v)));
        else
            Unknown(name);
    }

    [[noreturn]] TBevelCut Bad(const std::string& value) const { Fail("unknown bevel " + value); }
    [[noreturn]] void Unknown(std::string_view name) const { Fail("unknown property " + std::string(name)); }

    TForm& form_;
    const TPublishedNames& names_;
    std::vector<Open> stack_;
    bool sawForm_ = false;
    int line_ = 0;
};

} // namespace

// The definition may come from any text, not just a registered resource. It is only viewed, so it
// must stay alive during the call.
void ReadFormText(TForm& form, std::string_view text, const TPublishedNames& names)
{
    Reader(form, names).Read(text);
}

namespace {

struct Resource {
    const char* name;
    std::string_view bytes;
};

// Filled before main, read after: no lock.
std::vector<Resource>& Resources()
{
    // Made on first use, so a TResource constructed during static initialisation finds the list
    // ready whichever source file is initialised first.
    static std::vector<Resource> resources;
    return resources;
}

} // namespace

// Keeps pointers to the name and the bytes without copying, so both must outlive every later read.
TResource::TResource(const char* name, const unsigned char* data, std::size_t size)
{
    Resources().push_back({name, std::string_view(reinterpret_cast<const char*>(data), size)});
}

// Looks the class up in upper case: TFrmMain finds TFRMMAIN, and a resource registered with
// lower-case letters is never found. If a name is registered twice, the first one wins.
void ReadFormDefinition(TForm& form, std::string_view className, const TPublishedNames& names)
{
    std::string resource;
    for (char c : className)
        resource += char(std::toupper(static_cast<unsigned char>(c)));
    for (const Resource& r : Resources())
        if (r.name == resource) {
            ReadFormText(form, r.bytes, names);
            return;
        }
    throw EReadError("Resource " + resource + " not found");
}
