// The picture as vectors: an SVG document made from the canvas's operations,
// one line each as the trace prints them, so that the drawing is the very one
// the PNG and the trace come from.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace equitide::cli {

// What the canvas says of its text: the width of the cells of a text, their
// height, and the rows from their top down to the baseline.
struct TextCells {
    std::function<int(const std::string&)> width;
    int height = 0;
    int baseline = 0;
};

// A width x height document (in pixels, its view box the picture's) that
// paints each operation as the canvas paints it: a box or an ellipse
// outlined inside its bounds, a line between the centres of its end pixels,
// a text's cells filled and the text itself in the canvas's face (DejaVu
// Sans, 11 pixels) on the cells' baseline. title names the picture.
// Throws std::invalid_argument for a line that is no canvas operation.
std::string SvgFromOperations(const std::vector<std::string>& operations, int width, int height,
                              const TextCells& cells, const std::string& title);

} // namespace equitide::cli
