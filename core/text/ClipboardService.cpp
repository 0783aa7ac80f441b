/*
 * Reads and writes text on the system clipboard through a held QClipboard pointer. Secret texts
 * carry a hint for clipboard managers, and clearing only happens while the clipboard is unchanged.
 * ClipboardSvc hands out one shared service and refreshes its pointer on every call.
 */
#include "core/text/ClipboardService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

namespace qm {

TClipboardService::TClipboardService(QClipboard* clipboard)
    : FClipboard(clipboard)
{
}

bool TClipboardService::HasText() const
{
    return !Text().isEmpty();
}

QString TClipboardService::Text() const
{
    return FClipboard->text(QClipboard::Clipboard);
}

void TClipboardService::SetText(const QString& text, bool secret)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    if (secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // setMimeData takes ownership of the data, so release hands it over; the unique_ptr only
    // guards the steps before that.
    FClipboard->setMimeData(data.release(), QClipboard::Clipboard);
}

bool TClipboardService::ClearIfHolds(const QString& text)
{
    if (FClipboard->text(QClipboard::Clipboard) != text)
        return false;
    FClipboard->clear(QClipboard::Clipboard);
    return true;
}

TClipboardService* ClipboardSvc()
{
    // Without a GUI application there is no clipboard, so callers get nullptr and must check for
    // it.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    // Looked up on each call: the clipboard object lives as long as the
    // application object, not as long as this service.
    static TClipboardService service(nullptr);
    service = TClipboardService(QGuiApplication::clipboard());
    return &service;
}

} // namespace qm
