#pragma once
#include <QList>
#include <QObject>
#include <QUrl>

namespace qm::test {

// Stands in for the desktop's handlers of address schemes: records every
// address handed to it.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened << url; }
};

} // namespace qm::test
