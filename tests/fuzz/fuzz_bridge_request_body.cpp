// Reads arbitrary bytes as a request body of the browser extension. The
// member search must never crash, hang or read outside the body; a value
// written as a JSON string must read back exactly, whatever surrounds it.
#include "bridge/endpoint/RequestBody.h"
#include "bridge/text/JsonText.h"

#include <cstdint>
#include <cstdlib>

namespace {

const char* const kNames[] = {"RequestType", "Browser", "SubmitUrl", "Url", "TabID", "LoginID", "desc",
                              "username",    "pwd",     "email",     "faces", "notes", "unique_id",
                              "use_email_as_login", "is_edit"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qm::TRequestBody body =
        qm::TRequestBody::FromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* name : kNames) {
        const QString n = QLatin1String(name);
        const QString text = body.TextValue(n);
        const QString number = body.NumberValue(n);
        if (number.size() > body.Text().size() || text.size() > body.Text().size())
            std::abort();
        body.FlagValue(n);
        int whole = 0;
        qm::WholeNumber(number, whole);
    }
    body.HasRequestType(QStringLiteral("get_login_count"));
    body.ClientKind();

    // The input as a value: a JSON string of it reads back unchanged, also
    // after members that hold the same text unquoted.
    const QString value = body.Text();
    const QString wrapped = QStringLiteral("{\"desc\":") + value.left(64).toHtmlEscaped().remove(QLatin1Char('"')) +
                            QStringLiteral(",\"pwd\":") + qm::JsonString(value) + QStringLiteral(",\"x\":1}");
    if (qm::TRequestBody(wrapped).TextValue(QStringLiteral("pwd")) != value)
        std::abort();
    return 0;
}
