// Finds the program's start-up picture in a screenshot and checks it.
// Usage: picture_check SCREENSHOT.png
//
// The picture is found, not given: it is the one 512 x 512 square whose four
// corners are black and whose four outside neighbours are not (the panel's
// bevel around it), so the check works wherever a window manager or a
// Wayland compositor has put the window. Prints "picture at X,Y" (the
// picture's top-left pixel in the screenshot) and exits 0 when every pixel
// of the table has its colour; otherwise names each wrong pixel, exit 1.
#include <QImage>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 512;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGray{128, 128, 128};
constexpr Rgb kWhite{255, 255, 255};

// The 512 x 512 scene at start-up (Sun straight up): the Earth's outline
// (ellipse 51..461), the Moon and Sun lines from the centre, and the water
// line outside the outline.
struct Probe {
  const char* name;
  int x, y;
  Rgb colour;
};

constexpr Probe kProbes[] = {
    {"top-left corner", 0, 0, kBlack},
    {"bottom-right corner", 511, 511, kBlack},
    {"inside the Earth, below the centre", 256, 400, kBlack},
    {"between outline and water, far side", 49, 256, kBlack},
    {"centre, where the lines meet", 256, 256, kGray},
    {"Moon line", 320, 256, kGray},
    {"Sun line", 256, 120, kGray},
    {"Earth outline, far side", 51, 256, kGray},
    {"water on the Moon side", 465, 256, kWhite},
    {"water on the far side", 47, 256, kWhite},
    {"water under the Sun", 256, 56, kWhite},
};

Rgb At(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

bool Black(const QImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width() && y < image.height() && At(image, x, y) == kBlack;
}

struct Origin {
  int x, y;
};

std::vector<Origin> FindPictures(const QImage& image) {
  std::vector<Origin> found;
  const int last = kSide - 1;
  for (int y = 0; y + last < image.height(); ++y) {
    for (int x = 0; x + last < image.width(); ++x) {
      if (Black(image, x, y) && Black(image, x + last, y) && Black(image, x, y + last) &&
          Black(image, x + last, y + last) && !Black(image, x - 1, y) && !Black(image, x, y - 1) &&
          !Black(image, x + kSide, y + last) && !Black(image, x + last, y + kSide)) {
        found.push_back({x, y});
      }
    }
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_check SCREENSHOT.png\n");
    return 2;
  }
  QImage image;
  if (!image.load(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "picture_check: cannot read %s\n", argv[1]);
    return 1;
  }
  image = image.convertToFormat(QImage::Format_RGB32);
  const std::vector<Origin> found = FindPictures(image);
  if (found.size() != 1) {
    std::fprintf(stderr, "picture_check: %zu black %d x %d squares in the %d x %d screenshot, expected one\n",
                 found.size(), kSide, kSide, image.width(), image.height());
    return 1;
  }
  const Origin origin = found.front();
  std::printf("picture at %d,%d\n", origin.x, origin.y);
  int wrong = 0;
  for (const Probe& probe : kProbes) {
    const Rgb got = At(image, origin.x + probe.x, origin.y + probe.y);
    if (!(got == probe.colour)) {
      std::fprintf(stderr, "picture_check: %s (%d, %d) is %d,%d,%d, expected %d,%d,%d\n", probe.name,
                   probe.x, probe.y, got.r, got.g, got.b, probe.colour.r, probe.colour.g,
                   probe.colour.b);
      ++wrong;
    }
  }
  return wrong == 0 ? 0 : 1;
}
