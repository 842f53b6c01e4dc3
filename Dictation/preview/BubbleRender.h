#pragma once

class QImage;
class QWidget;

// Drawing a bubble view into an image of its size, for a surface that is not a Qt window.
namespace BubbleRender {

// Paints `view` and its children over `target`. A drop shadow effect on the view is drawn too:
// a widget's effect draws nothing when the widget is rendered outside a shown window, so the
// view is drawn without it and the same shadow is cast from that drawing.
void paint(QWidget& view, QImage& target);

}  // namespace BubbleRender
