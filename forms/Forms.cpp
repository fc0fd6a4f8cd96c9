#include "forms/Forms.h"

#include "private/Platform.h"

#include <algorithm>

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
