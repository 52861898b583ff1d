// Captions in a fixed layout: the desktop's face may be wider than the one
// the layout was drawn with. A caption that would be cut is condensed a
// little instead, as far as it stays readable.
#pragma once

class QWidget;

namespace tolvanix::qt {

// Narrows the widget's font until its caption fits its width, or until the
// narrowest readable width; a caption that fits keeps the normal width.
void FitCaption(QWidget* widget);

}  // namespace tolvanix::qt
