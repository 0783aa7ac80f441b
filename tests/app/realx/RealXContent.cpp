// What the windows must show besides the controls a user clicks: the
// challenge grid's pictures and the question boxes' words, read from the
// screen against what belongs there.
#include "GridCells.h"
#include "RealXFixture.h"
#include "core/ui/Theme.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>

namespace qm::test {

namespace {

QRect ControlRect(const QJsonObject& o)
{
    return {o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
            o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt()};
}

QString CellPlace(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

QList<QImage> PicturesOf(const QString& database, const QString& query)
{
    QList<QImage> pictures;
    try {
        TSqliteConnection db;
        db.Open(database, TSqliteConnection::TOpenMode::ReadOnly);
        auto st = db.Prepare(query);
        while (st.Next()) {
            QImage picture;
            if (picture.loadFromData(st.Blob(0)))
                pictures << picture;
        }
    } catch (const std::exception&) {
        // (an unreadable database gives no pictures: every cell then fails to match, and says so)
    }
    return pictures;
}

// How the design has a question box's words: type, ink and layout. (A
// label of plain words on the screen is 0.8 to 1 like the test's label, the
// Firefox question's paragraphs of their own sizes 0.73, the screen's type
// being laid out at 100 dots per inch; words that do not show 0.)
struct TWordsDesign {
    qreal Size = 0;
    bool Bold = false;
    int Flags = 0;
};

std::optional<TWordsDesign> WordsDesignOf(const TShownWindow& window, const QString& control, const QString& text)
{
    if (window.Class == QLatin1String("qm::TDialogForm") && control == QLatin1String("TextLabel")) {
        // the question window: bold, centred and wrapped; the Firefox
        // question, whose paragraphs are long, a little smaller
        const bool firefox = text.contains(QLatin1String("A Firefox extension asks"));
        return TWordsDesign{firefox ? 16.0 : 19.0, true, Qt::AlignCenter | Qt::TextWordWrap};
    }
    if (window.Class == QLatin1String("QMessageBox") && control == QLatin1String("qt_msgbox_label"))
        return TWordsDesign{15, false, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap};
    return std::nullopt;
}

constexpr int kWordsAround = 8; // how far around a control its words are looked for

} // namespace

QList<QImage> RealXFixture::DecoyPictures() const
{
    if (FLibraryPicturesOf != LibraryDb()) {
        FLibraryPictures = PicturesOf(LibraryDb(), QStringLiteral("SELECT IMG FROM IDENTIMAGE ORDER BY ID"));
        FLibraryPicturesOf = LibraryDb();
    }
    return FLibraryPictures + PicturesOf(UserDb(), QStringLiteral("SELECT IMG FROM USERIMAGE WHERE IMGTYPE = 1"));
}

QList<QImage> RealXFixture::OwnFacePictures() const
{
    return PicturesOf(UserDb(), QStringLiteral("SELECT IMG FROM USERIMAGE WHERE IMGTYPE = 0"));
}

bool RealXFixture::GridShown(const TShownWindow& grid, QString* why) const
{
    struct TCell {
        QString Name;
        QRect Rect;
        qreal Scale = 1;
        bool Missing = false; // a place of the design where the program has no cell
    };
    QList<TCell> cells;
    for (const QJsonValue& v : grid.Controls) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("class")).toString() == QLatin1String("qm::TGridCellButton") && !ControlRect(o).isEmpty())
            cells << TCell{o.value(QStringLiteral("name")).toString(), ControlRect(o), o.value(QStringLiteral("scale")).toDouble(1)};
    }
    if (cells.isEmpty())
        return true; // the grid shows no cells (its mark of a passed challenge): nothing to read

    QStringList blank, other, problems;
    // Every place the design has for a cell is read, also where the program
    // has no cell: a grid a cell short is short on the screen.
    const auto design = GridDesignShown(grid);
    const qsizetype reported = cells.size();
    QStringList missing; // the places without a cell, and what the screen shows there
    if (design) {
        const QList<QRect> places = CellPlaces(*design, *grid.Control(design->Layout));
        QList<TCell> atPlaces;
        for (qsizetype i = 0; i < places.size(); ++i) {
            const QRect& place = places.at(i);
            const auto in = std::find_if(cells.cbegin(), cells.cend(),
                                         [&](const TCell& c) { return place.contains(c.Rect.center()); });
            if (in != cells.cend()) {
                atPlaces << *in;
                continue;
            }
            const QString name = QStringLiteral("the place of row %1, column %2")
                                     .arg(i / design->Columns + 1)
                                     .arg(i % design->Columns + 1);
            atPlaces << TCell{name, QRect(place.topLeft(), cells.first().Rect.size()), cells.first().Scale, true};
        }
        for (const TCell& cell : cells)
            if (std::none_of(atPlaces.cbegin(), atPlaces.cend(), [&](const TCell& c) { return c.Name == cell.Name; }))
                problems << QStringLiteral("%1 at %2 stands outside the design's %3 grid")
                                .arg(cell.Name, CellPlace(cell.Rect), design->Name());
        cells = atPlaces;
    } else {
        QStringList layouts;
        for (const TGridDesign& d : GridDesigns())
            layouts << d.Layout;
        problems << QStringLiteral("the grid's %1 cells stand in none of the design's grids (%2)")
                        .arg(cells.size())
                        .arg(layouts.join(QStringLiteral(", ")));
    }

    const QList<QImage> decoys = DecoyPictures();
    const QList<QImage> own = OwnFacePictures();
    QSize printSize;
    QList<TCellPrint> decoyPrints, ownPrints;
    QStringList addFaceIn; // the cells that show the add-face picture
    double nearestToBlank = std::numeric_limits<double>::max();
    int ownShown = 0;
    QHash<int, QString> decoyShownIn; // library picture -> the cell that shows it
    for (const TCell& cell : cells) {
        const QImage shot = X.Screen(cell.Rect);
        if (shot.size() != cell.Rect.size()) {
            problems << QStringLiteral("%1 at %2 is not wholly on the screen").arg(cell.Name, CellPlace(cell.Rect));
            continue;
        }
        const TCellPrint shown = PrintOfShot(shot);
        // the pictures as a cell of this size shows them (a design pixel of
        // frame line around each)
        if (printSize != shot.size()) {
            printSize = shot.size();
            decoyPrints.clear();
            ownPrints.clear();
            for (const QImage& picture : decoys)
                decoyPrints << PrintOfPicture(picture, printSize, cell.Scale);
            for (const QImage& picture : own)
                ownPrints << PrintOfPicture(picture, printSize, cell.Scale);
            // where an own face is missing: the add-face picture of the
            // program's images, or the mark the cell draws without it
            const QImage addFace(BinaryDir() + QStringLiteral("/bin/images/AddFace.png"));
            if (!addFace.isNull())
                ownPrints << PrintOfPicture(addFace, printSize, cell.Scale);
            ownPrints << PrintOfPicture(AddFaceMark(printSize.width()), printSize, 0);
        }
        const auto nearest = [&](const QList<TCellPrint>& prints, int* index) {
            double best = std::numeric_limits<double>::max();
            for (qsizetype i = 0; i < prints.size(); ++i)
                if (const double d = PrintDistance(shown, prints.at(i)); d < best) {
                    best = d;
                    *index = int(i);
                }
            return best;
        };
        int decoy = -1, face = -1;
        const double toDecoy = nearest(decoyPrints, &decoy);
        const double toOwn = nearest(ownPrints, &face);
        if (cell.Missing) {
            missing << QStringLiteral("%1 at %2 (%3)")
                           .arg(cell.Name, CellPlace(cell.Rect),
                                std::min(toDecoy, toOwn) <= kSamePicture
                                    ? QStringLiteral("the screen shows a picture there that no cell of the program's holds")
                                    : QStringLiteral("the screen shows no picture there: one colour over %1% of its middle")
                                          .arg(OneColourShare(shot) * 100, 0, 'f', 0));
            continue;
        }
        if (toOwn <= kSamePicture && toOwn <= toDecoy) {
            if (face >= own.size())
                addFaceIn << cell.Name;
            else
                ++ownShown;
            continue;
        }
        if (toDecoy <= kSamePicture) {
            if (decoyShownIn.contains(decoy))
                problems << QStringLiteral("%1 and %2 show the same library picture (each decoy must be another one)")
                                .arg(decoyShownIn.value(decoy), cell.Name);
            decoyShownIn.insert(decoy, cell.Name);
            continue;
        }
        const QString file = ShotFolder() + QStringLiteral("/%1-grid-%2.png").arg(Mode, cell.Name);
        shot.save(file);
        const double one = OneColourShare(shot);
        if (one >= kBlankShare) {
            blank << QStringLiteral("%1 at %2 (one colour over %3% of its middle)")
                         .arg(cell.Name, CellPlace(cell.Rect))
                         .arg(one * 100, 0, 'f', 0);
            nearestToBlank = std::min(nearestToBlank, std::min(toDecoy, toOwn));
        } else {
            other << QStringLiteral("%1 at %2 (its middle differs from the nearest of the %3 library pictures by %4 "
                                    "and from the nearest own face by %5; the screen: %6)")
                         .arg(cell.Name, CellPlace(cell.Rect))
                         .arg(decoys.size())
                         .arg(toDecoy, 0, 'f', 1)
                         .arg(toOwn, 0, 'f', 1)
                         .arg(file);
        }
    }
    if (!missing.isEmpty())
        problems.prepend(QStringLiteral("the grid shows %1 cells where a %2 grid has %3: no cell at %4")
                             .arg(reported)
                             .arg(design->Name())
                             .arg(design->Cells())
                             .arg(missing.join(QStringLiteral(", "))));
    const QString measure = QStringLiteral("a cell that shows its picture differs from it by %1 at most")
                                .arg(kSamePicture, 0, 'f', 0);
    if (!blank.isEmpty())
        problems << QStringLiteral("%1 of the grid's %2 cells are blank%3: %4 (the nearest picture that belongs on "
                                   "the grid differs from them by %5, where %6; the screens: %7/%8-grid-Cell*.png)")
                        .arg(blank.size())
                        .arg(reported)
                        .arg(ownShown > 0 && decoyShownIn.isEmpty()
                                 ? QStringLiteral(" beside the own face that shows: its decoys are not drawn, and a "
                                                  "challenge without decoys protects nothing")
                                 : QString())
                        .arg(blank.join(QStringLiteral(", ")))
                        .arg(nearestToBlank, 0, 'f', 1)
                        .arg(measure, ShotFolder(), Mode);
    if (!other.isEmpty())
        problems << QStringLiteral("%1 of the grid's %2 cells show a picture that is neither a library picture nor an "
                                   "own face (%3): %4")
                        .arg(other.size())
                        .arg(reported)
                        .arg(measure, other.join(QStringLiteral("; ")));
    // the add-face picture stands only for own faces the user does not have
    if (!addFaceIn.isEmpty() && own.size() >= ownShown + addFaceIn.size())
        problems << QStringLiteral("%1 show%2 the add-face picture though the vault holds %3 own faces")
                        .arg(addFaceIn.join(QStringLiteral(", ")))
                        .arg(addFaceIn.size() == 1 ? QStringLiteral("s") : QString())
                        .arg(own.size());
    if (blank.isEmpty() && other.isEmpty()) {
        if (ownShown + addFaceIn.size() == 0)
            problems << QStringLiteral("none of the grid's %1 cells shows an own face").arg(reported);
        if (decoyShownIn.isEmpty())
            problems << QStringLiteral("none of the grid's %1 cells shows a decoy").arg(reported);
    }
    *why = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

std::optional<TGridDesign> RealXFixture::GridDesignShown(const TShownWindow& grid)
{
    for (const TGridDesign& design : GridDesigns())
        if (grid.Control(design.Layout))
            return design;
    return std::nullopt;
}

bool RealXFixture::HeadingShown(const TShownWindow& grid, QString* why) const
{
    if (grid.ControlsOfClass(QStringLiteral("qm::TGridCellButton")).isEmpty())
        return true; // no grid (its mark of a passed challenge): no heading either
    // the room the heading takes: under the top bar, above the grid's frame
    const auto bar = grid.Control(QStringLiteral("TopBGImage"));
    const auto frame = grid.Control(QStringLiteral("BkgImage"));
    if (!bar || !frame || frame->top() <= bar->bottom() + 1) {
        *why = QStringLiteral("the grid window shows no room for the grid's heading between its top bar and the frame "
                              "behind its grid");
        return false;
    }
    const QRect room(QPoint(grid.Rect.left(), bar->bottom() + 1), QPoint(grid.Rect.right(), frame->top() - 1));
    // What the heading asks: the faces a grid of this kind asks for, or,
    // while the vault holds fewer own faces than that, that it is not
    // protected yet; own photographs among drawn decoys may be said
    // instead. Bold, in one line of smaller type where the grid leaves
    // little room above it.
    const auto design = GridDesignShown(grid);
    const int faces = design ? design->Faces : 1;
    const QColor warning(0xC2, 0x41, 0x0C);
    std::vector<TMark> titles;
    const auto title = [&titles](const QString& text, qreal size, qreal compactSize, const QColor& ink) {
        titles.push_back(TMark::OfText(text, size, true, ink));
        titles.push_back(TMark::OfText(text, compactSize, true, ink));
    };
    const qsizetype ownFaces = OwnFacePictures().size();
    if (ownFaces >= faces) {
        title(faces == 1 ? QStringLiteral("Pick your face") : QStringLiteral("Pick your %1 faces").arg(faces), 23, 15,
              Theme::Ink);
        title(QStringLiteral("Your photographs stand out"), 20, 13, warning);
        titles.push_back(TMark::OfText(QStringLiteral("Photos stand out: add look-alike photos"), 13, true, warning));
    } else {
        title(QStringLiteral("Your vault is not protected yet"), 20, 13, warning);
        titles.push_back(TMark::OfText(faces == 1 ? QStringLiteral("Not protected: tap the + to open")
                                                  : QStringLiteral("Not protected: tap each + and own face"),
                                       13, true, warning));
    }
    QString one;
    if (OneOfMarksShownIn(room, grid.ControlScale(QStringLiteral("BkgImage")), titles,
                          ShotFolder() + QStringLiteral("/%1-grid-heading").arg(Mode), &one))
        return true;
    *why = QStringLiteral("the grid shows no heading above it (%1 with the vault's %2 own faces): %3")
               .arg(titles.front().What)
               .arg(ownFaces)
               .arg(one);
    return false;
}

std::optional<TMark> RealXFixture::AnswerWordsOf(const TShownWindow& window, const QJsonObject& control)
{
    const QString name = control.value(QStringLiteral("name")).toString();
    const QString text = control.value(QStringLiteral("text")).toString();
    const QString type = control.value(QStringLiteral("class")).toString();
    if (window.Class == QLatin1String("QMessageBox") && type == QLatin1String("QPushButton")) {
        static const QStringList refusing{QStringLiteral("No"), QStringLiteral("No to All"), QStringLiteral("Cancel"),
                                          QStringLiteral("Close"), QStringLiteral("Abort")};
        const QString plain = QString(text).remove(QLatin1Char('&'));
        TMark words = TMark::OfText(text, 15, true, refusing.contains(plain) ? Theme::Ink : QColor(Qt::white));
        words.Mnemonic = true; // (its shortcut marked as the button has it)
        words.What = QStringLiteral("the words \"%1\"").arg(plain);
        return words;
    }
    if (window.Class == QLatin1String("qm::TDialogForm") && type == QLatin1String("QLabel") &&
        (name == QLatin1String("YesBtnLabel") || name == QLatin1String("NoBtnLabel")))
        return TMark::OfText(text, 18, true, Theme::Ink);
    if (window.Class == QLatin1String("qm::TShowVideoDialogForm") &&
        (name == QLatin1String("YesBtn") || name == QLatin1String("NoBtn")))
        return MarkOf(window, name);
    return std::nullopt;
}

bool RealXFixture::WordsShown(const TShownWindow& window, QString* why) const
{
    QStringList problems;
    for (const QJsonValue& v : window.Controls) {
        const QJsonObject o = v.toObject();
        const QString control = o.value(QStringLiteral("name")).toString();
        const QString text = o.value(QStringLiteral("text")).toString();
        const QRect rect = ControlRect(o);
        const qreal scale = o.value(QStringLiteral("scale")).toDouble(1);
        if (const auto answer = AnswerWordsOf(window, o); answer && !rect.isEmpty()) {
            // an answer's words, in its button's type, read inside the button
            // (around it lies the box's own ground, which a button's words
            // do not reach)
            QString one;
            const QString words = QString(answer->Text).remove(QLatin1Char('&'));
            const QString file = ShotFolder() + QStringLiteral("/%1-%2-answer-%3")
                                                    .arg(Mode, window.Class.section(QLatin1Char(':'), -1),
                                                         QString(words).replace(QLatin1Char(' '), QLatin1Char('-')));
            if (!MarkShownIn(rect, scale, *answer, file, &one))
                problems << QStringLiteral("the question box %1 does not show the words of its answer \"%2\" on %3: %4")
                                .arg(window.Class, words,
                                     control.isEmpty() ? o.value(QStringLiteral("class")).toString() : control, one);
            continue;
        }
        const auto design = WordsDesignOf(window, control, text);
        if (!design || rect.isEmpty())
            continue;
        if (text.trimmed().isEmpty()) {
            problems << QStringLiteral("the question box %1 has no words in %2").arg(window.Class, control);
            continue;
        }
        // laid out in the label's own size, which its page scales
        const QSizeF box(std::round(rect.width() / scale), std::round(rect.height() / scale));
        const TMark words = TMark::OfWords(text, design->Size, design->Bold, Theme::Ink, box, design->Flags);
        QString one;
        const QString file = ShotFolder() + QStringLiteral("/%1-%2-%3").arg(Mode, window.Class.section(QLatin1Char(':'), -1), control);
        if (!MarkShownIn(rect.adjusted(-kWordsAround, -kWordsAround, kWordsAround, kWordsAround), scale, words, file, &one))
            problems << QStringLiteral("the question box %1 does not show its words \"%2\" in %3: %4")
                            .arg(window.Class, text.simplified(), control, one);
    }
    *why = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

bool RealXFixture::ContentShown(const TShownWindow& window, QString* why) const
{
    QStringList problems;
    QString one;
    if (IsGrid(window) && !GridShown(window, &one))
        problems << one;
    if (IsGrid(window) && !HeadingShown(window, &one))
        problems << one;
    if (IsLockOut(window) && !LockOutShown(window, &one))
        problems << one;
    if (!WordsShown(window, &one))
        problems << one;
    *why = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

bool RealXFixture::ExpectContentShown(const TShownWindow& window, const QString& step)
{
    // The window may still be settling (a question's words grow to their
    // size); its latest state is read until it shows what it must, bounded.
    QElapsedTimer t;
    t.start();
    QString why;
    TShownWindow latest = window;
    while (true) {
        if (ContentShown(latest, &why))
            return true;
        if (t.elapsed() >= 15000 || !ProgramAnswers())
            break;
        Program->waitForFinished(200);
        bool found = false;
        for (const TShownWindow& w : Report())
            if (w.WinId == window.WinId) {
                latest = w;
                found = true;
            }
        if (!found)
            break; // gone: what it showed last is what the user saw
    }
    ADD_FAILURE() << step.toStdString() << ": " << why.toStdString() << ProgramEnd().toStdString();
    return false;
}

TMark RealXFixture::NameFieldWords(const QString& text)
{
    TMark words = TMark::OfText(text, 16, true, QColor(0x01, 0x55, 0x83));
    words.What = QStringLiteral("the name \"%1\"").arg(text);
    return words;
}

TMark RealXFixture::NoteWords(const QString& text)
{
    TMark words = TMark::OfText(text, 14, false, QColor(0x01, 0x55, 0x83));
    words.What = QStringLiteral("the note's words \"%1\"").arg(text);
    return words;
}

bool RealXFixture::ExpectWordsAt(const std::function<bool(const TShownWindow&)>& which, const QString& control,
                                 const TMark& words, const QString& step, TShownWindow* shown, int deadlineMs)
{
    QElapsedTimer t;
    t.start();
    QString why = QStringLiteral("no such window showed");
    std::optional<TShownWindow> last;
    while (t.elapsed() < deadlineMs && ProgramAnswers()) {
        for (const TShownWindow& w : Report())
            if (which(w)) {
                last = w;
                if (MarkShown(w, control, words, &why)) {
                    if (shown)
                        *shown = w;
                    return true;
                }
            }
        Program->waitForFinished(200);
    }
    ADD_FAILURE() << step.toStdString() << ": " << control.toStdString() << " of "
                  << (last ? last->Class.toStdString() : std::string("the window")) << " does not show "
                  << words.What.toStdString() << " on the screen: " << why.toStdString() << ProgramEnd().toStdString();
    return false;
}

} // namespace qm::test
