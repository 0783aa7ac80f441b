/*
 * Builds a fixed 360 by 527 editor page with a framed 140 px picture, Guide and Paste sources, a
 * note, and Cancel and Save buttons that hand off to the form's CancelEdit and SaveEditedFace. The
 * picture under edit lives in FPicture, and every change to it goes through ShowPicture. Only the
 * sources AcquireGuide and AcquireClipboard are known; any other name gives an empty rect, a null
 * picture and no action.
 */
#include "pictures/faces/FaceEditorPageStandIn.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/PageButton.h"
#include "pictures/guide/GuideForm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace qm {

TFaceEditorPageStandIn::TFaceEditorPageStandIn(TBaseMainForm& form) : FForm(form)
{
    // Made without a parent. The window takes it over through Widget(); until then the destructor
    // deletes it.
    FPage = new QWidget;
    FPage->setObjectName(QStringLiteral("AcquirePage"));
    FPage->resize(360, 527);

    auto* frame = new QWidget(FPage);
    frame->setObjectName(QStringLiteral("Rectangle5"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#Rectangle5{background:white;border:4px solid #005683;}"));
    // A 150 px square frame, centred at x 105. Its 4 px border leaves the 140 px label 5 px in.
    frame->setGeometry(105, 40, 150, 150);
    FFrame = new QLabel(frame);
    FFrame->setObjectName(QStringLiteral("AcquireImage"));
    FFrame->setGeometry(5, 5, 140, 140);
    // Any picture is stretched to fill 140 by 140, whatever its shape.
    FFrame->setScaledContents(true);
    auto* caption = new QLabel(QStringLiteral("FaceFrame"), FPage);
    caption->setFont(Theme::DesignFont(12));
    caption->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Muted)));
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(0, 194, 360, 18);

    auto* guide = new TPageButton(FPage, QStringLiteral("AcquireGuide"), QStringLiteral("face-guide.svg"), QStringLiteral("Guide"));
    guide->setGeometry(226, 226, 72, 57);
    // The button is the context object, so the connection ends with the button.
    QObject::connect(guide, &QAbstractButton::clicked, guide, [this] { RunSource(QStringLiteral("AcquireGuide")); });
    FGuide = guide;
    auto* clipboard = new TPageButton(FPage, QStringLiteral("AcquireClipboard"), QStringLiteral("face-paste.svg"),
                                      QStringLiteral("Paste"));
    clipboard->setGeometry(62, 226, 72, 57);
    QObject::connect(clipboard, &QAbstractButton::clicked, clipboard,
                     [this] { RunSource(QStringLiteral("AcquireClipboard")); });
    FClipboard = clipboard;

    auto* note = new QLabel(QStringLiteral("Paste a picture of a face, then save it."), FPage);
    note->setObjectName(QStringLiteral("AcquireNote"));
    note->setFont(Theme::DesignFont(13));
    note->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setGeometry(30, 300, 300, 40);

    auto* cancel = new TPageButton(FPage, QStringLiteral("AcquireTabCancelBtn"), QString(), QStringLiteral("Cancel"));
    cancel->setGeometry(96, 488, 71, 28);
    QObject::connect(cancel, &QAbstractButton::clicked, cancel, [this] { FForm.CancelEdit(); });
    auto* save = new TPageButton(FPage, QStringLiteral("ImageEditorSaveBtn"), QString(), QStringLiteral("Save"));
    save->setGeometry(193, 488, 71, 28);
    QObject::connect(save, &QAbstractButton::clicked, save, [this] { FForm.SaveEditedFace(); });
    // The frame starts white, since FPicture is null.
    ShowPicture();
}

TFaceEditorPageStandIn::~TFaceEditorPageStandIn()
{
    // Deleted only while unowned. Once the window has parented the page, the parent deletes it.
    if (FPage && !FPage->parent())
        delete FPage;
}

QWidget* TFaceEditorPageStandIn::Widget() { return FPage; }

void TFaceEditorPageStandIn::PrepareAcquireTab() { ShowPicture(); }

void TFaceEditorPageStandIn::AssignFullImage(const QImage& image)
{
    FPicture = image;
    ShowPicture();
}

void TFaceEditorPageStandIn::ClearFrame()
{
    FPicture = QImage();
    ShowPicture();
}

void TFaceEditorPageStandIn::CancelEdit() { FForm.CancelEdit(); }

void TFaceEditorPageStandIn::ShowPicture()
{
    // A null picture shows as a plain white 140 px square.
    if (FPicture.isNull()) {
        QPixmap white(140, 140);
        white.fill(Qt::white);
        FFrame->setPixmap(white);
    } else {
        FFrame->setPixmap(QPixmap::fromImage(FPicture));
    }
}

QRectF TFaceEditorPageStandIn::SourceRect(const QString& source) const
{
    if (source == QStringLiteral("AcquireGuide"))
        return QRectF(FGuide->geometry());
    if (source == QStringLiteral("AcquireClipboard"))
        return QRectF(FClipboard->geometry());
    return {};
}

QImage TFaceEditorPageStandIn::SourcePicture(const QString& source) const
{
    QWidget* w = source == QStringLiteral("AcquireGuide") ? FGuide
                 : source == QStringLiteral("AcquireClipboard") ? FClipboard
                                                                : nullptr;
    // The picture is a snapshot of the button as it is drawn at this moment.
    return w ? w->grab().toImage() : QImage();
}

void TFaceEditorPageStandIn::RunSource(const QString& source)
{
    if (source == QStringLiteral("AcquireGuide")) {
        TGuideForm guide;
        // Modal: returns only when the guide dialog closes.
        guide.exec();
    } else if (source == QStringLiteral("AcquireClipboard")) {
        const QImage image = QGuiApplication::clipboard()->image();
        // A clipboard without an image only shows a hint, and the frame keeps its picture.
        if (image.isNull())
            FForm.ShowBaseHint(QStringLiteral("The clipboard holds no picture"));
        else
            AssignFullImage(image);
    }
}

} // namespace qm
