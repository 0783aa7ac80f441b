#include "core/ui/MessageBox.h"
#include "core/ui/Theme.h"

#include <QAbstractButton>
#include <QIcon>

namespace qm {

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString& text)
{
    auto box = std::make_unique<QMessageBox>(icon, QStringLiteral("Quillmere"), text, QMessageBox::Ok);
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
    // the confirm button carries its word alone, as the program's buttons do
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setIcon(QIcon());
    return box;
}

} // namespace qm
