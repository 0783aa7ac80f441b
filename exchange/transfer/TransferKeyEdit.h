#pragma once
#include <QPlainTextEdit>

namespace qm {

// The key field of the transfer window: the forty digits of a key in the
// two lines of four groups the sender sees, centred. What is typed or
// pasted goes through TTransferKeyValidator (digits only, regrouped, blanks,
// dashes and line breaks dropped); a change it refuses leaves the field as
// it was. A text set, inserted or pasted is put to the rules before it goes
// in: a long paste the key cannot take is never laid out (between words Qt
// lays out a long run without a place to break again for every line it
// fills, which takes minutes). Return or Enter does not break the line: it
// reports returnPressed.
class TTransferKeyEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TTransferKeyEdit(QWidget* parent = nullptr);

    // The field's text as shown (its groups separated by single blanks).
    QString text() const;
    // Replaces the text, by the rules of typing.
    void setText(const QString& text);
    // Inserts at the cursor, as a paste does.
    void insert(const QString& text);
    // The hint shown centred on the first line while the field is empty
    // (the base's own hint would stand at the left).
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return FPlaceholder; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The font, made smaller where needed (never larger), in which a line
    // of four groups of five takes at most width pixels.
    static QFont FittingFont(QFont font, int width);
    // The room the field takes around its text, across: the document's
    // margins (the field has no frame) and a little to spare.
    static constexpr int DocumentMargin = 4;
    static constexpr int TextMargins = 2 * DocumentMargin + 4;

Q_SIGNALS:
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the rules take the field with the text in place of its
    // characters from..to.
    bool Takes(const QString& text, int from, int to) const;
    // Brings the document into shape after each change.
    void Regroup();

    QString FPlaceholder;
    QString FAccepted; // the last text the rules let through
    int FAcceptedCursor = 0;
    bool FRegrouping = false;
};

} // namespace qm
