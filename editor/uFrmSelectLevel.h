#pragma once
// The small dialog in which the author picks a level's difficulty: five stars,
// a click on the left half of star k gives 2k - 1 half stars, on the right half 2k.
#include <QDialog>
#include <QLabel>

class QPushButton;

// One star of the dialog; reports where inside it the mouse went down.
class TStarImage : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void pressedAt(int x);
protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class TfrmSelectLevel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectLevel(QWidget *parent = nullptr);

    // Half stars: 0 (none chosen yet) shows five empty stars; read after OK (1 to 10).
    qint32 level() const { return Flevel; }
    void setLevel(qint32 value) { Flevel = value; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void starPressed(int star, int x);
    // Shows the stars of value v; throws EAppError when a star picture cannot be read.
    void showStars(qint32 v);

    qint32 Flevel = 0;
    TStarImage *fStars[5] = {};
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
