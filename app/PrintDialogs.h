#pragma once
// The window's own dialogs of printing: the batch print dialog and a printer's profile.
#include "Platform.h"

#include <QDialog>

#include <functional>

class BatchCheck;
class QCheckBox;
class QComboBox;
class MillimetreEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QPushButton;
class QSpinBox;

// Side, back text, copies, printer and order of a batch, with the check's result for
// the choice as it stands: shown at once, the check following in the background with
// its progress and a stop.
// What a batch prints, said at the top of its dialog: how many cards.
QString batchCountText(std::size_t cards);

class BatchPrintDialog : public QDialog {
public:
    BatchPrintDialog(QWidget* parent, const BatchChoice& initial, const QStringList& printers, BatchCheck& check);
    BatchChoice choice() const;

private:
    void recheck();
    void showCheck();

    BatchCheck& check_;
    QLabel* count_;
    QProgressBar* progress_;
    QPushButton* stopCheck_; // stops the check, or starts it again
    QComboBox* side_;
    QLineEdit* backText_;
    QSpinBox* copies_;
    QComboBox* printer_;
    QComboBox* order_;
    QLabel* problemsTitle_;
    QPlainTextEdit* problems_;
    QPushButton* print_;
};

// The page set-up of one printer: origin, offset, corrections, paper, two-sided printing
// and a turned back; "Пробна карта" prints the calibration card with it.
class PrinterProfileDialog : public QDialog {
public:
    PrinterProfileDialog(QWidget* parent, const QString& printer, const layout::PrinterProfile& profile,
                         std::function<void(const layout::PrinterProfile&)> printCalibration);
    layout::PrinterProfile profile() const;

private:
    QComboBox* origin_;
    MillimetreEdit* offsetX_;
    MillimetreEdit* offsetY_;
    MillimetreEdit* frontX_;
    MillimetreEdit* frontY_;
    MillimetreEdit* backX_;
    MillimetreEdit* backY_;
    QComboBox* paper_;
    MillimetreEdit* paperWidth_;
    MillimetreEdit* paperHeight_;
    QComboBox* orientation_;
    QComboBox* duplex_;
    QCheckBox* backRotated_;
};

// Why issued cards are printed again, with a note; for a batch, or whether to leave
// them out.
class ReprintDialog : public QDialog {
public:
    ReprintDialog(QWidget* parent, const ReprintQuestion& question);
    ReprintAnswer answer() const;
    void accept() override;

private:
    QRadioButton* leaveOut_ = nullptr; // a batch only
    QComboBox* reason_;
    QLineEdit* note_;
};
