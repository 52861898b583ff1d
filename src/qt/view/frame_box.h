// A frame: the style's group-box edge near the top, with the caption
// standing in it, where the layout table expects the edge. (Styles put a
// QGroupBox's edge below its title, on the contents the layout placed.)
// Disabling it disables everything inside, as QGroupBox does.
#pragma once

#include <QGroupBox>

namespace tolvanix::qt {

class FrameBox : public QGroupBox {
public:
    FrameBox(const QString& caption, QWidget* parent);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

}  // namespace tolvanix::qt
