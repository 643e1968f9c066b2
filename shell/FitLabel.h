#pragma once
#include <QLabel>

// A label that shows its whole text in the room its parent gives it. A text wider than that
// is drawn in a smaller size of the label's font, down to ReadablePoints; still wider, it is
// broken at its blanks into as many lines as the label's height holds, down to FloorPoints.
// Used for a summary line beside buttons, whose room follows the window's width.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitLabel(QWidget* parent = nullptr);

    static constexpr qreal ReadablePoints = 8;
    static constexpr qreal FloorPoints = 6;
    // Pixels the text may take across: up to the label's right edge or its parent's, the nearer.
    int room() const;
    // How the text is drawn now: in which font, on which lines (the text's blanks between them).
    struct Shown {
        QFont font;
        QStringList lines;
    };
    Shown shown() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect textRect() const;
    QStringList linesOf(const QFontMetricsF& fm) const;
};
