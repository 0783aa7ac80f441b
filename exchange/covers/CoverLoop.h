#pragma once
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

namespace qm {

class IUiTimer;
class TAlbumShield;
class TBaseForm;
class TImageEditorForm;

// "Edit Cover": the loop between the picture editor in cover mode and the
// cover album, run inside one click of the menu. The editor's result 1
// stores its picture one timer tick after it closed (a new cover, or the
// change of the one edited); 11 stores it at once and opens the album; the
// album's 1 opens the editor on a new cover, its 11 on the picked cover; 8
// from either ends the loop and asks the opener to close too. The opener
// hides while a window of the loop is up and shows itself again.
class TCoverLoop {
public:
    explicit TCoverLoop(TBaseForm* opener = nullptr);
    ~TCoverLoop();

    // Runs the loop from a new cover. Gives 2 when the opener is to close
    // (a window ended with 8), else 0.
    int EditShield();
    // The loop from the editor on value (index -1: a new cover).
    int CreateShieldEditor(const QImage& value, int index);
    int CreateShieldAlbum();

    // Whether a picture waits for the timer tick that stores it.
    bool IsStorePending() const;

    // Shows a window modally; tests replace them to answer for the user.
    static std::function<int(TImageEditorForm& editor)> ExecEditor;
    static std::function<int(TAlbumShield& album)> ExecAlbum;

private:
    enum class TStep { stEditor, stAlbum, stDone, stCloseOpener };
    TStep EditorStep(QImage& value, int& index);
    TStep AlbumStep(QImage& value, int& index);
    void Store(const QImage& picture, int index);
    void HideOpener();
    void ShowOpener();

    QPointer<TBaseForm> FOpener;
    std::unique_ptr<IUiTimer> FCustomTimer;
    QImage FResBitmap; // the picture waiting for the timer
    int FIndex = -1;
};

} // namespace qm
