/*
 * Builds a warning bar that shows an HTTP endpoint's notice text and hides itself when the text is
 * empty. Watch hooks a handler onto the endpoint, so each notice change calls Update. Update reads
 * Notice() again and sets the label and the visibility together. The destructor calls
 * Watch(nullptr) to unhook.
 */
#include "records/main/EndpointNotice.h"

#include "core/MainDM.h"
#include "core/services/HttpEndpointService.h"
#include "core/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qm {

TEndpointNotice::TEndpointNotice(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("EndpointNotice"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#EndpointNotice{background:#FFF3CD;border:1px solid #D9A400;border-radius:8px;}"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 10, 6);
    row->setSpacing(8);
    auto* sign = new QLabel(QStringLiteral("\u26A0"), this);
    sign->setObjectName(QStringLiteral("EndpointNoticeSign"));
    sign->setFont(Theme::DesignFont(20, true));
    sign->setStyleSheet(QStringLiteral("color:#9A6B00;background:transparent;"));
    sign->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(sign, 0, Qt::AlignTop);
    FText = new QLabel(this);
    FText->setObjectName(QStringLiteral("EndpointNoticeText"));
    FText->setWordWrap(true);
    FText->setFont(Theme::DesignFont(12));
    FText->setStyleSheet(QStringLiteral("color:#5C4000;background:transparent;"));
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(FText, 1);
    // Starts hidden; only Update shows it, once a notice text is present.
    hide();
}

TEndpointNotice::~TEndpointNotice() { Watch(nullptr); }

void TEndpointNotice::Watch(IHttpEndpoint* endpoint)
{
    // The data module outlives the main window; a replaced endpoint was
    // switched off and dropped with its handler.
    TMainDM* dm = TMainDM::Instance();
    // The old handler is cleared only while the data module still holds that endpoint as its HTTP
    // server; otherwise the old pointer is not touched.
    if (FEndpoint && dm && dm->HTTPServer() == FEndpoint)
        FEndpoint->SetNoticeHandler({});
    FEndpoint = endpoint;
    if (FEndpoint)
        FEndpoint->SetNoticeHandler([this] { Update(); });
    // Called at once so the bar shows the new endpoint's current notice, or hides when there is
    // none.
    Update();
}

void TEndpointNotice::Update()
{
    const QString text = FEndpoint ? FEndpoint->Notice() : QString();
    FText->setText(text);
    setVisible(!text.isEmpty());
}

} // namespace qm
