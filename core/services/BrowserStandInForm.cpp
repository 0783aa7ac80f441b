/*
 * Implements a window that takes a destination's browser values, shows only its address,
 * read-only, with a note on whether it can be opened, and on a button press hands that address to
 * the system's default browser. The service wrapper keeps one such window behind a QPointer:
 * Prepare fills it, ShowModal runs it modally and frees it afterwards. Free does nothing while a
 * modal run is in progress, so the form is never freed under its own exec. ShowModal without an
 * earlier Prepare returns mrNone and shows nothing.
 */
#include "core/services/BrowserStandInForm.h"
#include "core/LogFile.h"
#include "core/launch/ShellLaunch.h"
#include "core/launch/WebAddress.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

TBrowserStandInForm::TBrowserStandInForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("BrowserForm"))
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 30, 26, 30);
    column->setSpacing(0);
    column->addWidget(NewDesignLabel(page, QStringLiteral("Web address"), 22, true, Theme::Ink));
    column->addSpacing(18);

    FAddress = new QLineEdit(page);
    FAddress->setObjectName(QStringLiteral("UrlEdit"));
    FAddress->setReadOnly(true);
    FAddress->setFont(Theme::DesignFont(14));
    FAddress->setMinimumHeight(40);
    FAddress->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid %1;border-radius:6px;"
                                           "padding:4px 8px;color:%2;}")
                                .arg(Theme::Css(Theme::CardLine), Theme::Css(Theme::Ink)));
    column->addWidget(FAddress);
    column->addSpacing(14);

    FNote = NewDesignLabel(page, QString(), 13, false, Theme::Muted);
    FNote->setObjectName(QStringLiteral("NoteLabel"));
    FNote->setWordWrap(true);
    column->addWidget(FNote);
    column->addSpacing(24);

    FOpen = new TQMRectangle(page, QStringLiteral("Open in my browser"));
    FOpen->setObjectName(QStringLiteral("OpenRectangle"));
    FOpen->setFixedHeight(44);
    column->addWidget(FOpen);
    column->addStretch(1);
    connect(FOpen, &QAbstractButton::clicked, this, [this] { OpenInDefaultBrowser(); });

    TTopBar* bar = TopBar();
    // The back arrow ends the dialog with mrOk, while the title image and the back key both end it
    // with mrCancel.
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrCancel); });
    FinishCreate();
    // Starts from empty values, so the button is disabled and the note reports no address until
    // Prepare supplies one.
    SetValues(TBrowserValues());
}

void TBrowserStandInForm::SetValues(const TBrowserValues& values)
{
    FValues = values;
    FValues.Url = values.Url.trimmed();
    // The address is openable when BrowserAddress yields a non-empty result for the trimmed URL;
    // OpenInDefaultBrowser repeats the same test rather than trusting the button state.
    const bool openable = !BrowserAddress(FValues.Url).isEmpty();
    FAddress->setText(FValues.Url);
    // Shows the start of an address too long for the field.
    FAddress->setCursorPosition(0);
    FOpen->setEnabled(openable);
    FOpen->SetFill(openable ? Theme::Accent : Theme::CardLine);
    // Picks one of three notes: no URL at all, a URL that BrowserAddress rejects, or one that can
    // be opened.
    if (FValues.Url.isEmpty())
        FNote->setText(QStringLiteral("This destination has no web address."));
    else if (!openable)
        FNote->setText(QStringLiteral("Only addresses that begin with http:// or https:// open in a browser."));
    else
        FNote->setText(QStringLiteral("The address opens in your own web browser, where you sign in yourself."));
}

bool TBrowserStandInForm::OpenInDefaultBrowser()
{
    const QString address = BrowserAddress(FValues.Url);
    if (address.isEmpty())
        return false;
    const bool opened = OpenUrlInDefault(address);
    // A hint appears only when the launch fails; an address that cannot be opened returns false
    // silently.
    if (!opened)
        ShowBaseHint(QStringLiteral("No web browser could be started"));
    return opened;
}

void TBrowserStandInForm::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Back) {
        // Accepted and handled here, so the base form does not also act on the back key.
        e->accept();
        done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

// ---- the stand-in service ----------------------------------------------------

void TBrowserStandInService::Prepare(const TBrowserValues& values)
{
    // The form is created lazily and reused; each Prepare overwrites all of its values.
    if (!FForm)
        FForm = new TBrowserStandInForm;
    FForm->SetValues(values);
}

// Gives empty values once the form has been freed, which happens after every ShowModal.
TBrowserValues TBrowserStandInService::Values() const { return FForm ? FForm->Values() : TBrowserValues(); }

int TBrowserStandInService::ShowModal(QWidget* caller)
{
    if (!FForm)
        return mrNone;
    // Without a caller, the form keeps its current position.
    if (caller)
        FForm->move(caller->pos());
    // FShowing stays true for the whole exec, so a Free called during the run leaves the form
    // alive.
    FShowing = true;
    const int result = FForm->exec();
    FShowing = false;
    // Freed after every run, so the next showing needs a new Prepare.
    Free();
    return result;
}

void TBrowserStandInService::Free()
{
    if (FForm && !FShowing) // never from under its own modal showing
        FreeForm(FForm);
}

} // namespace qm
