#include "app/CommandLine.h"

#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/model/Model.h"
#include "exchange/files/HandedFile.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceGuard.h"
#include "records/main/RecordsForm.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace qm {

QString HandedFileArgument(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return HandedFile::FromArguments(args, QDir::currentPath());
}

int HandToRunningInstance(const TInstanceGuard& guard, const QString& file, int argc, char* argv[])
{
    if (file.isEmpty())
        return 0; // a second start without a file ends at once and silently
    QString error;
    if (TInstanceChannel::Send(guard.ChannelPath(), file, &error, TInstanceChannel::StartingInstanceWaitMs))
        return 0;
    QApplication app(argc, argv);
    ShowErrorMessage(QStringLiteral("Quillmere is running already, but %1 could not be handed to it: %2.")
                         .arg(QDir::toNativeSeparators(file), error));
    return 1;
}

TFileHandOver::TFileHandOver(QObject* parent) : QObject(parent) {}

TFileHandOver::~TFileHandOver() = default;

void TFileHandOver::Listen(const TInstanceGuard& guard)
{
    FChannel = new TInstanceChannel(this);
    // not from inside the socket's own event: the file may open windows
    FChannel->OnPath = [this](const QString& path) {
        QTimer::singleShot(0, this, [this, path] { Take(path); });
    };
    QString error;
    if (!FChannel->Listen(guard.ChannelPath(), &error))
        LogFileAdd(QStringLiteral("TFileHandOver.Listen: later starts cannot hand files over: ") + error);
}

void TFileHandOver::Take(const QString& file)
{
    if (file.isEmpty())
        return;
    LogFileAdd(QStringLiteral("TFileHandOver.Take: ") + file);
    const THandedFile checked = HandedFile::Check(file);
    if (checked.Kind == THandedKind::hkNone) {
        LogFileAdd(QStringLiteral("TFileHandOver.Take: refused: ") + checked.Problem);
        ShowErrorMessage(checked.Problem);
        return;
    }
    Model::AttachFilePath() = checked.Path;
    // opened now when the list is in front, else at its next showing (after
    // the challenge of the start or of the lock)
    if (RecordsForm)
        RecordsForm->FileHanded();
}

} // namespace qm
