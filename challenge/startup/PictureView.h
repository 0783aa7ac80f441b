#pragma once
#include <QImage>
#include <QWidget>

namespace qm {

// A picture that fills its control, cut to the control's proportions
// around its centre (no bars, no distortion). An optional veil darkens the
// top and the bottom so that white text stays readable on any picture.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }
    void SetVeil(bool veil);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FPicture;
    bool FVeil = false;
};

} // namespace qm
