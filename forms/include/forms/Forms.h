// The application object and the form (top-level window).
#pragma once

#include "Controls.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TForm;

// The names a form class makes reachable from its form definition: its
// component fields and its handlers.
class TPublishedNames {
public:
    using FieldSetter = std::function<bool(TComponent*)>;

    void AddField(std::string name, FieldSetter setter) { fields_.emplace_back(std::move(name), std::move(setter)); }
    void AddMethod(std::string name, TNotifyEvent m) { notify_.emplace_back(std::move(name), std::move(m)); }
    void AddMethod(std::string name, TMouseEvent m) { mouse_.emplace_back(std::move(name), std::move(m)); }
    void AddMethod(std::string name, TMouseMoveEvent m) { move_.emplace_back(std::move(name), std::move(m)); }

    const FieldSetter* Field(std::string_view name) const { return Find(fields_, name); }
    const TNotifyEvent* NotifyMethod(std::string_view name) const { return Find(notify_, name); }
    const TMouseEvent* MouseMethod(std::string_view name) const { return Find(mouse_, name); }
    const TMouseMoveEvent* MouseMoveMethod(std::string_view name) const { return Find(move_, name); }

private:
    template <class T>
    static const T* Find(const std::vector<std::pair<std::string, T>>& list, std::string_view name)
    {
        for (const auto& [n, value] : list)
            if (n == name)
                return &value;
        return nullptr;
    }

    std::vector<std::pair<std::string, FieldSetter>> fields_;
    std::vector<std::pair<std::string, TNotifyEvent>> notify_;
    std::vector<std::pair<std::string, TMouseEvent>> mouse_;
    std::vector<std::pair<std::string, TMouseMoveEvent>> move_;
};

// Typed front of TPublishedNames for one form class.
template <class T>
class TPublished {
public:
    explicit TPublished(T& form) : form_(form) {}

    template <class C>
    void Field(std::string name, C* T::*member)
    {
        names_.AddField(std::move(name), [this, member](TComponent* c) {
            auto* typed = dynamic_cast<C*>(c);
            if (typed == nullptr)
                return false;
            form_.*member = typed;
            return true;
        });
    }

    void Method(std::string name, void (T::*m)(TObject*))
    {
        names_.AddMethod(std::move(name), TNotifyEvent([f = &form_, m](TObject* s) { (f->*m)(s); }));
    }

    void Method(std::string name, void (T::*m)(TObject*, TMouseButton, TShiftState, int, int))
    {
        names_.AddMethod(std::move(name), TMouseEvent([f = &form_, m](TObject* s, TMouseButton b, TShiftState sh, int x,
                                                                      int y) { (f->*m)(s, b, sh, x, y); }));
    }

    void Method(std::string name, void (T::*m)(TObject*, TShiftState, int, int))
    {
        names_.AddMethod(std::move(name),
                         TMouseMoveEvent([f = &form_, m](TObject* s, TShiftState sh, int x, int y) { (f->*m)(s, sh, x, y); }));
    }

    const TPublishedNames& Names() const { return names_; }

private:
    T& form_;
    TPublishedNames names_;
};

// A top-level window. Its stored Width and Height are the outer size on the
// system the form was designed on, whose frame and title bar take 8 x 27
// pixels; the window is opened with the client area that leaves.
class TForm : public TControl {
    std::string GetCaption() const;
    void SetCaption(std::string caption);

public:
    TForm();
    ~TForm() override;

    TProperty<TForm, std::string, &TForm::GetCaption, &TForm::SetCaption> Caption{this};
    TNotifyEvent OnCreate;

    // Places the window: outer position and outer size as designed.
    void SetDesignBounds(int left, int top, int width, int height);
    void Show();

    // Takes ownership of a component that the form definition created.
    void Adopt(std::unique_ptr<TControl> component) { components_.push_back(std::move(component)); }
    // True once the form definition has been read; the layout raises no
    // events before.
    bool Loaded() const { return loaded_; }

protected:
    // The client area is laid out whenever its size changes.
    void GeometryChanged() override { AlignControls(); }

private:
    friend class TApplication;
    bool loaded_ = false;
    std::vector<std::unique_ptr<TControl>> components_;
};

// Starts the program's forms and runs its event loop.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Prepares the application object (and the platform underneath).
    void Initialize();
    // The same without a screen, whatever the environment names: for
    // programs and tests that draw but never need a display. Windows are
    // shown (on no screen) only when asked for, since a window system that
    // shows them may read the system's font configuration.
    enum class THeadless { Hidden, ShownOffscreen };
    void InitializeHeadless(THeadless windows = THeadless::Hidden);

    // Makes a form of class T: the reference is set before T's constructor
    // runs; then the form definition named after the class is read, its
    // components created and its handlers bound by name, and OnCreate raised.
    // The first form created is the main window.
    template <class T>
    void CreateForm(T*& reference)
    {
        void* storage = ::operator new(sizeof(T));
        reference = static_cast<T*>(storage);
        T* form = nullptr;
        try {
            form = new (storage) T();
        } catch (...) {
            ::operator delete(storage);
            reference = nullptr;
            throw;
        }
        forms_.push_back({std::unique_ptr<TForm>(form), [&reference] { reference = nullptr; }});
        TPublished<T> published(*form);
        T::Publish(published);
        LoadForm(*form, T::ClassName, published.Names());
    }

    // Shows the main window and runs the event loop until it is closed;
    // then finalizes. In a web page the browser runs the events: the main
    // window is shown and Run returns at once, the program living on.
    void Run();

    // Destroys the forms, clearing the references that CreateForm set, and
    // shuts the platform down. A program that never runs the event loop
    // calls it last.
    void Finalize();

    // The standard report of a failure inside an event: a message box with
    // the error's text (in a web page, a message on the page; with no window
    // system, a line on standard error).
    void ShowException(const std::exception& error);

    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().form.get(); }

private:
    void LoadForm(TForm& form, std::string_view className, const TPublishedNames& names);
    void DestroyForms();

    struct Owned {
        std::unique_ptr<TForm> form;
        std::function<void()> clearReference;
    };
    std::vector<Owned> forms_;
};

extern TApplication* const Application;
