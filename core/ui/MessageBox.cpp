#include "core/ui/MessageBox.h"
#include "core/ui/Theme.h"

#include <QAbstractButton>
#include <QIcon>

namespace qm {

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons)
{
    auto box = std::make_unique<QMessageBox>(icon, QStringLiteral("Quillmere"), text, buttons);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // the program's type and colours, its confirm button
    box->setFont(Theme::DesignFont(15));
    box->setStyleSheet(QStringLiteral("QMessageBox{background:white;}"
                                      "QMessageBox QLabel{color:%1;}"
                                      "QMessageBox QPushButton{color:white;background:%2;border:none;border-radius:8px;"
                                      "padding:7px 22px;min-width:60px;font-weight:bold;}"
                                      "QMessageBox QPushButton:hover,QMessageBox QPushButton:focus{background:%3;}")
                           .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::Accent),
                                Theme::Css(Theme::Accent.darker(112))));
    // the buttons carry their words alone, as the program's buttons do, in
    // the box's type (a push button takes the desktop's own type otherwise,
    // not its window's); a refusing one is drawn plain, so the two of a
    // question do not look alike
    for (QAbstractButton* button : box->buttons()) {
        button->setIcon(QIcon());
        button->setFont(Theme::DesignFont(15, true));
        const QMessageBox::ButtonRole role = box->buttonRole(button);
        if (role == QMessageBox::NoRole || role == QMessageBox::RejectRole)
            button->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;}"
                                                 "QPushButton:hover,QPushButton:focus{background:%4;}")
                                      .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::Card),
                                           Theme::Css(Theme::CardLine), Theme::Css(Theme::Hover)));
    }
    return box;
}

} // namespace qm
