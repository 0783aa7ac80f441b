/*
 * Builds the help window, which has two modes in one form: a scaled page of three link boxes, and
 * a browser area showing a local HTML topic. SetHTMLMode picks the mode and builds the topic file
 * path; FormShow asks the help-view service for a page view, creates it once and loads the topic,
 * or shows a notice when no service is there. Clicks on the link boxes are caught by the form's
 * event filter and run the action stored with each label in FLinks, which ClickLink also reaches
 * by position.
 */
#include "core/ui/HelpForm.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/launch/LinkOpener.h"
#include "core/services/HelpViewService.h"
#include "core/services/WebModule.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace qm {

const QString THelpForm::VideoPageUrl = QStringLiteral("https://www.quillmere.example/videos");
const QString THelpForm::QuestionsPageUrl = QStringLiteral("https://www.quillmere.example/faq");
const QString THelpForm::ContactMailbox = QStringLiteral("support@quillmere.example");

QString HelpTopicFolder(THTMLMode mode)
{
    // Each topic is a sub-folder of the program's html folder; htmNone has none.
    switch (mode) {
    case htmNone: return {};
    case htmFaces: return QStringLiteral("faces");
    case htmFaceChallenge: return QStringLiteral("facechallenge");
    case htmPasscodeGenerator: return QStringLiteral("passcodegenerator");
    case htmFirstStart: return QStringLiteral("firststart");
    case htmRecords: return QStringLiteral("records");
    case htmGallery: return QStringLiteral("gallery");
    }
    return {};
}

namespace {

QLabel* Text(QWidget* parent, const QString& text, qreal px, bool bold, const QColor& color)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(Theme::DesignFont(px, bold));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(color)));
    return l;
}

QLabel* Link(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(Theme::DesignFont(14, true));
    l->setCursor(Qt::PointingHandCursor);
    l->setTextFormat(Qt::RichText);
    l->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:none;\">%1</a>")
                   .arg(text.toHtmlEscaped(), Theme::Css(Theme::Accent)));
    // the whole box is the link (THelpForm::eventFilter): the label's own
    // anchor handling does not reach it inside the scaled page
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setStyleSheet(QStringLiteral("background:white;border:1px solid %1;border-radius:10px;padding:10px;")
                         .arg(Theme::Css(Theme::CardLine)));
    return l;
}

} // namespace

THelpForm::THelpForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("HelpForm"))
{
    QWidget* page = BuildDesign(true);
    // FMainLayout is the scaled area holding the link page; SetHTMLMode shows it and
    // FBrowserLayout alternately.
    FMainLayout = ScaledArea();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(0);

    auto* caption = Text(page, QStringLiteral("Help"), 26, true, Theme::Ink);
    caption->setObjectName(QStringLiteral("CaptionLabel"));
    column->addWidget(caption);
    column->addSpacing(24);

    column->addWidget(Text(page, QStringLiteral("How To videos"), 15, true, Theme::Ink));
    column->addSpacing(8);
    auto* videoLink = Link(page, QStringLiteral("LinkLabel1"), VideoPageUrl);
    column->addWidget(videoLink);
    column->addSpacing(22);
    column->addWidget(Text(page, QStringLiteral("Answers to Frequently Asked Questions"), 15, true, Theme::Ink));
    column->addSpacing(8);
    auto* faqLink = Link(page, QStringLiteral("LinkLabel2"), QuestionsPageUrl);
    column->addWidget(faqLink);
    column->addSpacing(22);
    column->addWidget(
        Text(page, QStringLiteral("Questions not covered or in need of a detailed response"), 15, true, Theme::Ink));
    column->addSpacing(8);
    auto* mailLink = Link(page, QStringLiteral("LinkLabel3"), ContactMailbox);
    column->addWidget(mailLink);
    column->addStretch(1);

    // The order here is the order ClickLink indexes: 0 the video page, 1 the questions page, 2 the
    // mail message.
    FLinks = {{videoLink, [this] { OpenLink(VideoPageUrl); }},
              {faqLink, [this] { OpenLink(QuestionsPageUrl); }},
              {mailLink, [this] { WriteToUs(); }}};
    // Each label sends its mouse events to this form's eventFilter.
    for (const auto& link : FLinks)
        link.first->installEventFilter(this);

    FBrowserLayout = new QWidget(this);
    FBrowserLayout->setObjectName(QStringLiteral("BrowserLayout"));
    auto* browserColumn = new QVBoxLayout(FBrowserLayout);
    browserColumn->setContentsMargins(0, 0, 0, 0);
    FModuleNotice = Text(FBrowserLayout, QString(), 16, false, Theme::Ink);
    FModuleNotice->setObjectName(QStringLiteral("ModuleNotice"));
    FModuleNotice->setStyleSheet(FModuleNotice->styleSheet() + QStringLiteral("padding:28px 30px;"));
    // Selectable so the topic's file path it shows can be copied.
    FModuleNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FModuleNotice->hide();
    browserColumn->addWidget(FModuleNotice);
    // Added after the items the base form already put in its layout, with stretch 1 so it takes
    // the spare height.
    static_cast<QBoxLayout*>(layout())->addWidget(FBrowserLayout, 1);

    TTopBar* bar = TopBar();
    // The count of stored destinations is kept in the bar's counter, but
    // not shown: a bare number at the top right of a help page says
    // nothing to the reader.
    QLabel* count = bar->CountLabel();
    // The count stays 0 when no data module exists, the user database is closed or the query
    // throws; the error is only logged.
    int records = 0;
    if (TMainDM* dm = TMainDM::Instance(); dm && dm->UserDB().IsOpen()) {
        try {
            records = dm->UserDB().QueryValue(QStringLiteral("SELECT COUNT(ID) AS C FROM RECORDS")).toInt();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("THelpForm.Create: ") + QString::fromUtf8(e.what()));
        }
    }
    count->setText(QString::number(records));
    count->hide();
    // The title image closes with mrOk and the left navigation area with mrCancel.
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrCancel); });

    // Starts in link mode until a caller picks a topic.
    SetHTMLMode(htmNone);
    FinishCreate();
}

bool THelpForm::IsAllowedHelpUrl(const QUrl& url)
{
    // Only local files qualify; the slash after the root keeps a sibling such as 'htmlx' from
    // matching and the root folder itself from counting.
    if (!url.isLocalFile())
        return false;
    const QString root = QDir::cleanPath(AppPaths::ProgramFile(QStringLiteral("html")));
    // cleanPath folds '..' steps first, so 'html/../other' is judged as the path it leads to.
    const QString file = QDir::cleanPath(url.toLocalFile());
    return file.startsWith(root + QLatin1Char('/'));
}

void THelpForm::SetHTMLMode(THTMLMode value)
{
    FHTMLMode = value;
    // htmNone shows the links and keeps the previous topic path.
    if (value == htmNone) {
        FMainLayout->show();
        FBrowserLayout->hide();
        return;
    }
    FMainLayout->hide();
    FBrowserLayout->show();
    // Only the path is built here; for htmRecords it ends in 'html/records/index.html'. Loading
    // waits for FormShow.
    FHTMLFilePath = QStringLiteral("file://") + AppPaths::ProgramFile(QStringLiteral("html/"))
        + HelpTopicFolder(value) + QStringLiteral("/index.html");
}

void THelpForm::FormShow()
{
    // The base showing runs first; link mode needs nothing more.
    TBaseForm::FormShow();
    if (FHTMLMode == htmNone)
        return;
    // The page view comes from the web module, loaded now if not yet.
    IHelpViewService* views = HelpViews();
    // The notice shows only while the service is absent and is hidden again once a view service is
    // found.
    FModuleNotice->setVisible(!views);
    if (!views) {
        LogFileAdd(QStringLiteral("THelpForm: no view for the help pages"));
        FModuleNotice->setText(
            QStringLiteral("The help pages cannot be shown: %1, the part of Quillmere that shows web pages, is "
                           "missing or damaged beside the program.\n\nThe page of this topic is %2")
                .arg(WebModule::FileName(), QDir::toNativeSeparators(FHTMLFilePath.mid(QStringLiteral("file://").size()))));
        return;
    }
    // The view is created once and reused for later shows and other topics.
    if (!FHelpBrowser) {
        FHelpBrowser = views->CreateView(FBrowserLayout);
        FHelpBrowser->setObjectName(QStringLiteral("HelpBrowser"));
        FBrowserLayout->layout()->addWidget(FHelpBrowser);
    }
    views->Load(FHelpBrowser, QUrl::fromLocalFile(FHTMLFilePath.mid(QStringLiteral("file://").size())));
}

bool THelpForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonPress) {
        for (const auto& link : FLinks) {
            if (watched != link.first)
                continue;
            const auto* me = static_cast<QMouseEvent*>(e);
            // Other buttons are swallowed without action.
            if (me->button() != Qt::LeftButton)
                return true;
            // Press and release are both consumed; the action runs on release and only inside the
            // box, so dragging off before releasing cancels the click.
            if (e->type() == QEvent::MouseButtonRelease && link.first->rect().contains(me->position().toPoint()))
                link.second();
            return true;
        }
    }
    // Events of other objects and other types go to the base form's filter.
    return TBaseForm::eventFilter(watched, e);
}

void THelpForm::ClickLink(int index)
{
    // Out-of-range indices are ignored.
    if (index >= 0 && index < int(FLinks.size()))
        FLinks[size_t(index)].second();
}

void THelpForm::OpenLink(const QString& address) { qm::OpenLink(address); }

void THelpForm::WriteToUs()
{
    QUrl mail(QStringLiteral("mailto:") + ContactMailbox);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"), QStringLiteral("Help"));
    q.addQueryItem(QStringLiteral("body"), QStringLiteral("Hi!\r\nI have some question about Quillmere."));
    mail.setQuery(q);
    // Fully encoded, the CRLF and spaces of the body travel as percent escapes within the mailto
    // address.
    qm::OpenLink(mail.toString(QUrl::FullyEncoded));
}

} // namespace qm
