#include "Controls.h"

#include "Forms.h"

#include <QWidget>

#include <algorithm>
#include <stdexcept>

TControl::TControl(QWidget* widget, TControl* parent) : widget_(widget), parent_(parent)
{
    if (parent_ != nullptr)
        parent_->children_.push_back(this);
}

TControl::~TControl()
{
    if (parent_ != nullptr)
        std::erase(parent_->children_, this);
    delete widget_;
}

int TControl::GetLeft() const { return widget_->x(); }
int TControl::GetTop() const { return widget_->y(); }
int TControl::GetWidth() const { return widget_->width(); }
int TControl::GetHeight() const { return widget_->height(); }
void TControl::SetLeft(int left) { widget_->move(left, widget_->y()); }
void TControl::SetTop(int top) { widget_->move(widget_->x(), top); }
void TControl::SetWidth(int width) { widget_->resize(std::max(width, 0), widget_->height()); }
void TControl::SetHeight(int height) { widget_->resize(widget_->width(), std::max(height, 0)); }

void TControl::AlignControls()
{
    const int inset = ClientInset();
    const int width = widget_->width() - 2 * inset;
    const int height = widget_->height() - 2 * inset;
    if (width <= 0 || height <= 0)
        return;
    for (TControl* child : children_)
        if (child->Align == alClient)
            child->widget_->setGeometry(inset, inset, width, height);
}

void DispatchEvent(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::runtime_error("Unknown error"));
    }
}
