#include "forms/ExtCtrls.h"
#include "forms/FormReader.h"
#include "forms/Forms.h"
#include "qt/Access.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using equitide::forms::ImageOf;
using equitide::forms::WidgetOf;

struct Fixture {
    Fixture()
    {
        names.AddField("Pnl", [this](TComponent* c) { return (panel = dynamic_cast<TPanel*>(c)) != nullptr; });
        names.AddMethod("Resized", TNotifyEvent([this](TObject*) { ++resized; }));
        names.AddMethod("Down", TMouseEvent([](TObject*, TMouseButton, TShiftState, int, int) {}));
    }
    TForm form;
    TPublishedNames names;
    TPanel* panel = nullptr;
    int resized = 0;
};

TEST(FormReader, ReadsPropertiesComponentsAndHandlers)
{
    Fixture f;
    ReadFormText(f.form,
                 "object Main: TFrmTest\n"
                 "  Left = 10\n  Top = 20\n  Width = 208\n  Height = 127\n"
                 "  Caption = 'It''s here'\n  Font.Style = []\n"
                 "  object Pnl: TPanel\n    Width = 200\n    Height = 100\n    Align = alClient\n"
                 "    BevelInner = bvLowered\n    OnResize = Resized\n"
                 "    object Img: TImage\n      OnMouseDown = Down\n    end\n"
                 "  end\n"
                 "end\n",
                 f.names);
    EXPECT_EQ(f.form.Name, "Main");
    EXPECT_EQ(std::string(f.form.Caption), "It's here");
    ASSERT_NE(f.panel, nullptr);
    EXPECT_EQ(f.panel->Name, "Pnl");
    EXPECT_EQ(f.panel->BevelInner, bvLowered);
    EXPECT_EQ(f.panel->Align, alClient);
    EXPECT_EQ(int(f.panel->Width), 200);
    ASSERT_TRUE(bool(f.panel->OnResize));
    f.panel->OnResize(f.panel);
    EXPECT_EQ(f.resized, 1);
    // The stored outer size less the design system's frame of 8 x 27.
    EXPECT_EQ(WidgetOf(f.form)->width(), 200);
    EXPECT_EQ(WidgetOf(f.form)->height(), 100);
}

TEST(FormReader, RefusesWhatItCannotRead)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"object A: TForm\n  object B: TButton\n  end\nend\n", "line 2: unknown class TButton"},
        {"object A: TForm\n  Colour = 3\nend\n", "line 2: unknown property Colour"},
        {"object A: TForm\n  OnCreate = Missing\nend\n", "line 2: the form class publishes no handler Missing"},
        {"object A: TForm\n  object Pnl: TPanel\n    OnResize = Down\n  end\nend\n", "line 3: the form class publishes no handler Down"},
        {"object A: TForm\n  Width = wide\nend\n", "line 2: expected a whole number"},
        {"object A: TForm\n  Caption = 'open\nend\n", "line 2: unterminated text"},
        {"object A: TForm\n  object Pnl: TImage\n  end\nend\n", "line 2: field Pnl is not of class TImage"},
        {"object A: TForm\n", "the definition ends inside object A"},
        {"end\n", "line 1: 'end' without 'object'"},
        {"", "the definition holds no form"},
    };
    for (const auto& [text, message] : cases) {
        Fixture f;
        try {
            ReadFormText(f.form, text, f.names);
            ADD_FAILURE() << "read without complaint: " << text;
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

} // namespace
