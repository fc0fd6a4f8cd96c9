#include "window/FrmMain.h"

#include "window/CanvasTexts.h"

#include "forms/FormReader.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace equitide {
// The form definition, compiled in (see EmbedFile.cmake).
extern const unsigned char TFRMMAINData[];
extern const std::size_t TFRMMAINSize;
} // namespace equitide

namespace {
const TResource FormDefinition("TFRMMAIN", equitide::TFRMMAINData, equitide::TFRMMAINSize);

// What a screen reader says of the picture: what it shows, in German as the
// window is, with the Sun's direction in whole degrees and, once drawn, the
// range from the caption.
const TAccessibleNames PictureName([](const TControl& control) -> std::string {
    if (FrmMain == nullptr || &control != FrmMain->ImgDisplay)
        return "";
    std::string name = "Erde, Mond und Sonne, die Sonne bei "
                       + std::to_string(std::lround(SunAngle * 180 / std::numbers::pi)) + " Grad";
    const std::string caption = FrmMain->Caption;
    if (caption.starts_with("Tidenhub"))
        name += ", " + caption;
    return name;
});
} // namespace

using equitide::EarthFarEdge;
using equitide::EarthNearEdge;
using equitide::MoonLabelX;
using equitide::PointerAngle;
using equitide::SunLabelX;
using equitide::SunLabelY;
using equitide::SunLineX;
using equitide::SunLineY;

void TFrmMain::Publish(TPublished<TFrmMain>& published)
{
    published.Field("PnlDisplay", &TFrmMain::PnlDisplay);
    published.Field("ImgDisplay", &TFrmMain::ImgDisplay);
    published.Method("PnlDisplayResize", &TFrmMain::PnlDisplayResize);
    published.Method("FormCreate", &TFrmMain::FormCreate);
    published.Method("ImgDisplayDblClick", &TFrmMain::ImgDisplayDblClick);
    published.Method("ImgDisplayMouseDown", &TFrmMain::ImgDisplayMouseDown);
    published.Method("ImgDisplayMouseUp", &TFrmMain::ImgDisplayMouseUp);
    published.Method("ImgDisplayMouseMove", &TFrmMain::ImgDisplayMouseMove);
}

void TFrmMain::FormCreate(TObject*)
{
    SunAngle = equitide::StartSunAngle;
}

void TFrmMain::PnlDisplayResize(TObject*)
{
    equitide::SizeBitmapToPicture(*ImgDisplay);
    DrawScene();
}

void TFrmMain::ImgDisplayMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y)
{
    Dragging = true;
    SunAngle = PointerAngle(X, Y, ImgDisplay->Width, ImgDisplay->Height);
    DrawScene();
}

void TFrmMain::ImgDisplayMouseMove(TObject*, TShiftState, int X, int Y)
{
    if (!Dragging)
        return;
    SunAngle = PointerAngle(X, Y, ImgDisplay->Width, ImgDisplay->Height);
    DrawScene();
}

void TFrmMain::ImgDisplayMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    Dragging = false;
}

void TFrmMain::ImgDisplayDblClick(TObject*)
{
    DrawScene();
    Dragging = false;
}

void TFrmMain::DrawScene()
{
    // Both read the control's size at every use.
    const auto ScreenX = [this](double u) { return equitide::ScreenX(u, ImgDisplay->Width); };
    const auto ScreenY = [this](double v) { return equitide::ScreenY(v, ImgDisplay->Height); };

    TCanvas* const Canvas = ImgDisplay->Canvas;
    const int W = ImgDisplay->Width;
    const int H = ImgDisplay->Height;
    const equitide::TSunDirection Sun = equitide::SunDirection(SunAngle);

    Canvas->Brush.Color = Style.Background;
    Canvas->Pen.Color = Canvas->Brush.Color;
    Canvas->Rectangle(0, 0, W, H);

    // The Earth, then the lines towards Moon and Sun, meeting at the centre.
    Canvas->Pen.Color = Style.Figures;
    if (Canvas->Pen.Width != Style.PenWidth)
        Canvas->Pen.Width = Style.PenWidth;
    Canvas->Ellipse(EarthNearEdge(W), EarthNearEdge(H), EarthFarEdge(W) + 1, EarthFarEdge(H) + 1);
    Canvas->MoveTo(EarthFarEdge(W), H / 2);
    Canvas->LineTo(W / 2, H / 2);
    Canvas->LineTo(SunLineX(Sun, W), SunLineY(Sun, H));

    // The labels' opaque cells cut a gap into the lines beneath them.
    Canvas->Font.Color = Style.Figures;
    Canvas->TextOut(MoonLabelX(W), H / 2 - 8, std::string(equitide::MoonLabel));
    Canvas->TextOut(SunLabelX(Sun, W), SunLabelY(Sun, H), std::string(equitide::SunLabel));

    TProfile Profile;
    const TTideResult Tide = EvaluateTide(Profile);

    // The water surface, a closed polyline of 64 segments.
    Canvas->Pen.Color = Style.Water;
    for (int k = 0; k <= ProfileSteps; ++k) {
        const double phi = equitide::ProfileAngle(k);
        const double r = equitide::ScaledRadius(Profile, Tide, k);
        const int x = ScreenX(equitide::ProfileX(phi, r));
        const int y = ScreenY(equitide::ProfileY(phi, r));
        if (k == 0)
            Canvas->MoveTo(x, y);
        else
            Canvas->LineTo(x, y);
    }

    FrmMain->Caption = equitide::TideCaption(Tide.TideRange);
}

namespace equitide {

TSceneStyle PrintStyle(int width, int height)
{
    TSceneStyle style;
    style.Background = clWhite;
    style.Figures = TColor(0x505050);
    style.Water = clBlack;
    style.PenWidth = std::clamp((std::min(width, height) + 80) / 160, 2, TPen::MaxWidth);
    return style;
}

void SizeBitmapToPicture(TImage& image)
{
    // Both sides at once: set one after the other, a tall picture becoming
    // a wide one would pass through a bitmap of the new width and the old
    // height.
    image.Picture->Bitmap->SetSize(image.Width, image.Height);
}

void StartHeadless(TApplication::THeadless windows)
{
    Application->InitializeHeadless(windows);
    Application->CreateForm(FrmMain);
}

std::string DrawSceneAt(int width, int height, TCanvasObserver* observer, const TSceneStyle& style)
{
    TImage& image = *FrmMain->ImgDisplay;
    image.Width = width;
    image.Height = height;
    SizeBitmapToPicture(image);
    TCanvas* canvas = image.Canvas;
    // Detached on every way out, so that a failed drawing reports nothing
    // later, and the window's own style back.
    struct Observing {
        TCanvas* canvas;
        ~Observing()
        {
            canvas->SetObserver(nullptr);
            FrmMain->Style = ScreenStyle;
        }
    } observing{canvas};
    canvas->SetObserver(observer);
    FrmMain->Style = style;
    FrmMain->DrawScene();
    return FrmMain->Caption;
}

} // namespace equitide
