// Notes every call of the main window's picture and panel handlers, in
// order, before passing it on; the bindings are put back at the end. Shared
// by the tests that check which handlers a sequence of events reaches.
#pragma once

#include "window/FrmMain.h"

#include <sstream>
#include <string>
#include <vector>

class HandlerLog {
public:
    HandlerLog()
        : image_(*FrmMain->ImgDisplay), panel_(*FrmMain->PnlDisplay), down_(image_.OnMouseDown), up_(image_.OnMouseUp),
          move_(image_.OnMouseMove), dblClick_(image_.OnDblClick), resize_(panel_.OnResize)
    {
        image_.OnMouseDown = [this](TObject* sender, TMouseButton b, TShiftState shift, int x, int y) {
            Note("MouseDown", b, shift, x, y);
            down_(sender, b, shift, x, y);
        };
        image_.OnMouseUp = [this](TObject* sender, TMouseButton b, TShiftState shift, int x, int y) {
            Note("MouseUp", b, shift, x, y);
            up_(sender, b, shift, x, y);
        };
        image_.OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
            calls.push_back("MouseMove at " + At(x, y));
            move_(sender, shift, x, y);
        };
        image_.OnDblClick = [this](TObject* sender) {
            calls.emplace_back("DblClick");
            dblClick_(sender);
        };
        panel_.OnResize = [this](TObject* sender) {
            calls.emplace_back("Resize");
            resize_(sender);
        };
    }
    ~HandlerLog()
    {
        image_.OnMouseDown = down_;
        image_.OnMouseUp = up_;
        image_.OnMouseMove = move_;
        image_.OnDblClick = dblClick_;
        panel_.OnResize = resize_;
    }
    HandlerLog(const HandlerLog&) = delete;
    HandlerLog& operator=(const HandlerLog&) = delete;

    std::vector<std::string> calls;

private:
    static std::string At(int x, int y)
    {
        std::ostringstream text;
        text << '(' << x << ", " << y << ')';
        return text.str();
    }
    void Note(const char* what, TMouseButton b, TShiftState shift, int x, int y)
    {
        const char* button = b == mbLeft ? " left" : b == mbRight ? " right" : " middle";
        calls.push_back(std::string(what) + button + (shift.Contains(ssDouble) ? " double" : "") + " at " + At(x, y));
    }

    TImage& image_;
    TPanel& panel_;
    const TMouseEvent down_, up_;
    const TMouseMoveEvent move_;
    const TNotifyEvent dblClick_, resize_;
};
