// The main window: a panel filling the client area, the picture inside it,
// the handlers that turn the mouse into a Sun angle, and the scene drawing.
#pragma once

#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "tide/RK4.h"

#include <string>

namespace equitide {

// The colours and the pen width that DrawScene paints with: one drawing, in
// the program's colours or in others.
struct TSceneStyle {
    TColor Background = clBlack; // the picture, and the labels' cells
    TColor Figures = clGray;     // the Earth, the lines towards Moon and Sun, the labels
    TColor Water = clWhite;      // the water surface
    int PenWidth = 1;            // of the Earth and every line, in pixels
};

// The program's own: grey and white on black, lines of one pixel.
inline constexpr TSceneStyle ScreenStyle{};

// For paper and projectors: dark lines on white, a pen of a 160th of the
// picture's smaller side (at least 2 pixels), so that the lines are seen
// from the back of a classroom at any size.
TSceneStyle PrintStyle(int width, int height);

} // namespace equitide

class TFrmMain : public TForm {
public:
    static constexpr const char* ClassName = "TFrmMain";

    TPanel* PnlDisplay = nullptr;
    TImage* ImgDisplay = nullptr;

    // What DrawScene paints with: the program's own style, unless a caller
    // of DrawSceneAt asks for another for one drawing.
    equitide::TSceneStyle Style;

    // Repaints the whole picture for the current SunAngle and sets the caption
    // to the tidal range.
    void DrawScene();

    // The names the form definition binds.
    static void Publish(TPublished<TFrmMain>& published);

protected:
    void PnlDisplayResize(TObject* Sender);
    void FormCreate(TObject* Sender);
    void ImgDisplayDblClick(TObject* Sender);
    void ImgDisplayMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImgDisplayMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImgDisplayMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
};

namespace equitide {

// Gives the picture's bitmap the size of the image control, both sides in
// one change.
void SizeBitmapToPicture(TImage& image);

// Starts the application without a screen and creates the main window,
// hidden, as the program does: for drawing without a display, and for
// showing the window off screen when windows says so.
void StartHeadless(TApplication::THeadless windows = TApplication::THeadless::Hidden);

// Draws the scene on a width x height picture of the main window with its own
// DrawScene, in the given style, reporting each canvas operation to observer
// if one is given, and returns the caption it set.
std::string DrawSceneAt(int width, int height, TCanvasObserver* observer = nullptr,
                        const TSceneStyle& style = ScreenStyle);

} // namespace equitide
