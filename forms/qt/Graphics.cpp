// The Qt side of the graphics: the bitmap's pixels as a QImage, and the PNG
// encoder.
#include "forms/Graphics.h"

#include "PixelImage.h"

#include <QIODevice>
#include <QImage>
#include <QImageWriter>

#include <utility>

// The view is made again whenever the pixels are not where it shows them:
// after a resize, or when Qt has given it memory of its own (it copies on
// a write while another QImage shares it).
void TBitmap::ImageDeleter::operator()(QImage* image) const noexcept { delete image; }

const QImage& TBitmap::Image() const
{
    if (!image_)
        image_.reset(new QImage);
    std::uint32_t* const pixels = pixels_.get();
    if (image_->constBits() != reinterpret_cast<const uchar*>(pixels)
        || (pixels != nullptr && (image_->width() != width_ || image_->height() != height_))) {
        if (pixels != nullptr)
            *image_ = QImage(reinterpret_cast<uchar*>(pixels), width_, height_,
                             qsizetype(width_) * qsizetype(sizeof *pixels), QImage::Format_RGB32);
        else
            *image_ = QImage();
    }
    return *image_;
}

QImage& TBitmap::Image() { return const_cast<QImage&>(std::as_const(*this).Image()); }

namespace {

// A write-only device that appends to a string. Running out of memory
// throws std::bad_alloc, as Qt's own containers do, rather than handing the
// encoder a write error that it would print itself.
class StringDevice : public QIODevice {
public:
    explicit StringDevice(std::string& bytes) : bytes_(bytes) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        bytes_.append(data, std::size_t(length));
        return length;
    }

private:
    std::string& bytes_;
};

// Keeps Qt's messages from standard error while it lives, remembering the
// last one. Qt sends the PNG encoder's warnings through its message handler.
class HeldMessages {
public:
    HeldMessages() : previous_(qInstallMessageHandler(&Hold)) { last_.clear(); }
    ~HeldMessages() { qInstallMessageHandler(previous_); }
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    static const std::string& Last() { return last_; }

private:
    static void Hold(QtMsgType, const QMessageLogContext&, const QString& message) { last_ = message.toStdString(); }

    QtMessageHandler previous_;
    static inline std::string last_;
};

} // namespace

std::string EncodePng(const TBitmap& bitmap)
{
    const QImage image = equitide::forms::PixelImage(bitmap);
    if (image.isNull())
        throw EEncodeError("a PNG needs at least one pixel");
    std::string bytes;
    StringDevice device(bytes);
    device.open(QIODevice::WriteOnly);
    HeldMessages messages;
    QImageWriter writer(&device, "png");
    if (!writer.write(image)) {
        std::string reason = writer.errorString().toStdString();
        if (!HeldMessages::Last().empty())
            reason += " (" + HeldMessages::Last() + ")";
        throw EEncodeError(reason);
    }
    return bytes;
}
