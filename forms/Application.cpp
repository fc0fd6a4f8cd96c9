/*
 * Ties the program's forms to the platform's life. Initialize or InitializeHeadless starts the
 * platform, LoadForm fills a form and fires its OnCreate, and Run hands control to the platform.
 * When that ends as Closed, Finalize takes everything down; after any other end the forms stay.
 */
#include "forms/Forms.h"

#include "private/Dispatch.h"
#include "private/Platform.h"
#include "forms/FormReader.h"

using equitide::forms::DispatchEvent;

// The application reports every failure that escapes an event's handler.
TApplication::TApplication()
{
    equitide::forms::SetEventFailureReport([](const std::exception& error) { Application->ShowException(error); });
}

TApplication::~TApplication()
{
    // A program that ends without Finalize leaves the platform as it is:
    // its own globals may already be gone by now.
    if (equitide::forms::PlatformStarted()) {
        // Gives up ownership without running the forms' destructors.
        for (auto& owned : forms_)
            (void)owned.form.release();
        equitide::forms::AbandonPlatform();
    }
}

void TApplication::Initialize() { equitide::forms::StartPlatform(equitide::forms::StartMode::Screen); }

void TApplication::InitializeHeadless(THeadless windows)
{
    using equitide::forms::StartMode;
    equitide::forms::StartPlatform(windows == THeadless::ShownOffscreen ? StartMode::ShownOffscreen : StartMode::Hidden);
}

void TApplication::Run()
{
    TForm* main = MainForm();
    if (equitide::forms::RunPlatform(main != nullptr ? &main->Surface() : nullptr) == equitide::forms::RunEnd::Closed)
        Finalize();
}

void TApplication::Finalize()
{
    // The forms go first, while the platform is still there for their destructors.
    DestroyForms();
    equitide::forms::EndPlatform();
}

void TApplication::ShowException(const std::exception& error)
{
    TForm* main = MainForm();
    equitide::forms::ShowFailure(main != nullptr ? &main->Surface() : nullptr, error);
}

void TApplication::LoadForm(TForm& form, std::string_view className, const TPublishedNames& names)
{
    ReadFormDefinition(form, className, names);
    // Set before OnCreate, so that the handler finds the form loaded. If reading the definition
    // throws, neither happens.
    form.loaded_ = true;
    if (form.OnCreate)
        DispatchEvent([&] { form.OnCreate(&form); });
}

void TApplication::DestroyForms()
{
    // Last form first. The reference is cleared only after the form's destructor has run, and the
    // entry goes last because it holds clearReference.
    while (!forms_.empty()) {
        forms_.back().form.reset();
        forms_.back().clearReference();
        forms_.pop_back();
    }
}

namespace {
TApplication TheApplication;
}

TApplication* const Application = &TheApplication;
