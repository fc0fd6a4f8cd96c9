#include "forms/Forms.h"

#include "private/Dispatch.h"
#include "private/Platform.h"
#include "forms/FormReader.h"

#include <algorithm>

using equitide::forms::DispatchEvent;

namespace {

// The frame and title bar of the system the forms were designed on.
constexpr int DesignFrameWidth = 8;
constexpr int DesignFrameHeight = 27;

} // namespace

TForm::TForm() : TControl(equitide::forms::NativeKind::Form, nullptr) {}

TForm::~TForm()
{
    // Components go first, the last created first, while their parents stand.
    while (!components_.empty())
        components_.pop_back();
}

std::string TForm::GetCaption() const { return equitide::forms::GetTitle(*native_); }

void TForm::SetCaption(std::string caption) { equitide::forms::SetTitle(*native_, caption); }

void TForm::SetDesignBounds(int left, int top, int width, int height)
{
    equitide::forms::SetBounds(*native_, {left, top, std::max(width - DesignFrameWidth, 0),
                                          std::max(height - DesignFrameHeight, 0)});
}

void TForm::Show() { equitide::forms::ShowNative(*native_); }

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    // A program that ends without Finalize leaves the platform as it is:
    // its own globals may already be gone by now.
    if (equitide::forms::PlatformStarted()) {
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
    form.loaded_ = true;
    if (form.OnCreate)
        DispatchEvent([&] { form.OnCreate(&form); });
}

void TApplication::DestroyForms()
{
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
