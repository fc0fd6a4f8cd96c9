#include "Forms.h"

#include "private/ControlWidget.h"
#include "private/Dispatch.h"
#include "ExtCtrls.h"
#include "FormReader.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QResizeEvent>
#include <QWidget>

#include <cstdlib>

using equitide::forms::DispatchEvent;

namespace {

class FormWidget : public ControlWidget {
public:
    explicit FormWidget(TForm* owner) : ControlWidget(owner, nullptr) {}

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (owner_ != nullptr)
            owner_->AlignControls();
    }

    // A window that loses activation loses the mouse with it.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowDeactivate)
            CancelMouseCapture();
        return ControlWidget::event(e);
    }
};

// The frame and title bar of the system the forms were designed on.
constexpr int DesignFrameWidth = 8;
constexpr int DesignFrameHeight = 27;

} // namespace

TForm::TForm() : TControl(new FormWidget(this), nullptr) {}

TForm::~TForm()
{
    // Components go first, the last created first, while their parents stand.
    while (!components_.empty())
        components_.pop_back();
}

std::string TForm::GetCaption() const { return widget_->windowTitle().toStdString(); }

void TForm::SetCaption(std::string caption) { widget_->setWindowTitle(QString::fromStdString(caption)); }

void TForm::SetDesignBounds(int left, int top, int width, int height)
{
    widget_->move(left, top);
    widget_->resize(std::max(width - DesignFrameWidth, 0), std::max(height - DesignFrameHeight, 0));
}

void TForm::Show() { widget_->show(); }

namespace {
TApplication TheApplication;
}

TApplication* const Application = &TheApplication;

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    // Qt is finalized by Finalize; what is left at exit is not torn down, since
    // Qt's own globals may already be gone by then.
    if (qt_) {
        for (auto& owned : forms_)
            (void)owned.form.release();
        (void)qt_.release();
    }
}

void TApplication::Initialize()
{
    if (qt_)
        return;
    static int argc = 1;
    static char name[] = "equitide";
    static char* argv[] = {name, nullptr};
    qt_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("equitide"));
    // Wayland compositors find the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(EQUITIDE_APP_ID));
    const QString icon = QStringLiteral(":/MAINICON.xpm");
    if (QFile::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
}

void TApplication::InitializeHeadless()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false", 0);
    Initialize();
}

void TApplication::LoadForm(TForm& form, std::string_view className, const TPublishedNames& names)
{
    ReadFormDefinition(form, className, names);
    form.loaded_ = true;
    if (form.OnCreate)
        DispatchEvent([&] { form.OnCreate(&form); });
}

void TApplication::Run()
{
    if (TForm* main = MainForm()) {
        main->Show();
        qt_->exec();
    }
    Finalize();
}

void TApplication::Finalize()
{
    while (!forms_.empty()) {
        forms_.back().form.reset();
        forms_.back().clearReference();
        forms_.pop_back();
    }
    qt_.reset();
}

void TApplication::ShowException(const std::exception& error)
{
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && MainForm() != nullptr)
        parent = MainForm()->Handle();
    QMessageBox::critical(parent, QApplication::applicationName(), QString::fromUtf8(error.what()));
}
