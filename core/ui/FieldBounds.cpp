/*
 * Puts the editors' shared length bound on a line edit and, when that bound cuts a paste or
 * keystroke, finds the program window holding the field, looking through graphics views that draw
 * scaled pages, to show a hint there.
 */
#include "core/ui/FieldBounds.h"

#include "core/ui/BaseForm.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QLocale>

namespace qm {

TBaseForm* FormOfControl(QWidget* control)
{
    QWidget* top = control->window();
    // Each pass climbs from a proxied page to the window of the first view of its scene; a scene
    // without views ends the climb.
    while (const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget()) {
        const QList<QGraphicsView*> views = proxy->scene() ? proxy->scene()->views() : QList<QGraphicsView*>();
        if (views.isEmpty())
            break;
        top = views.constFirst()->window();
    }
    return qobject_cast<TBaseForm*>(top);
}

void BoundRowField(QLineEdit* edit)
{
    edit->setMaxLength(RowFieldMaxLength);
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        if (edit->maxLength() != RowFieldMaxLength || edit->text().size() < RowFieldMaxLength)
            return; // a character the field's filter does not take, or a bound of its own
        if (TBaseForm* form = FormOfControl(edit))
            form->ShowBaseHint(QStringLiteral("A field holds at most %1 characters: what went beyond was left out")
                                   .arg(QLocale(QLocale::English).toString(RowFieldMaxLength)));
    });
}

} // namespace qm
