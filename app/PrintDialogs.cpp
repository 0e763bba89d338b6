/*
 * Builds three modal dialogs for printing: a batch print dialog, a printer profile editor and a
 * reprint question. Each constructor fills its widgets from a starting value and wires their
 * signals, and a getter (choice, profile, answer) reads the widgets back into a plain value once
 * the dialog is accepted. Combo boxes are read by index and cast straight to enums, so each item
 * list must follow its enum's order. The batch dialog shares a BatchCheck with its caller: a
 * change of side, printer or back text starts a new check, and the dialog redraws from the check's
 * running state and its optional problem lines.
 */
#include "PrintDialogs.h"
#include "BatchCheck.h"
#include "RegisterWords.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// The paper of an item of the paper list; the custom item's size comes from its edits.
layout::Paper namedPaper(int item)
{
    // The indices match the paper_ combo box of PrinterProfileDialog. Item 4, the custom entry,
    // and any index out of range give a default Paper, as does a name that parsePaper gives no
    // value for.
    static const char* const names[] = {"default", "A4", "Letter", "CR80"};
    if (item < 0 || item >= 4)
        return {};
    return layout::parsePaper(names[item]).value_or(layout::Paper {});
}

QComboBox* choices(QWidget* parent, const QStringList& items, int current)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(current);
    return box;
}

// The bounds default to -10000 and 10000 for offsets and corrections; the paper size edits pass 1
// as the lower bound instead.
MillimetreEdit* millimetres(QWidget* parent, const char* name, double value, double low = -10000,
                            double high = 10000)
{
    auto* edit = new MillimetreEdit(parent, 2, low, high);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValue(value);
    return edit;
}

// Two values side by side in one row of a form.
QWidget* pair(QWidget* parent, QWidget* first, QWidget* second)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // Zero margins keep the nested row lined up with the form's other fields.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first);
    layout->addWidget(second);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------

QString batchCountText(std::size_t cards)
{
    // Only exactly one card takes the singular sentence; 0 and 2 both take the plural, e.g. 2
    // gives "Ще бъдат отпечатани 2 карти."
    return cards == 1 ? QStringLiteral("Ще бъде отпечатана 1 карта.")
                      : QStringLiteral("Ще бъдат отпечатани %1 карти.").arg(cards);
}

BatchPrintDialog::BatchPrintDialog(QWidget* parent, const BatchChoice& initial, const QStringList& printers,
                                   BatchCheck& check)
    : QDialog(parent), check_(check)
{
    setWindowTitle(QStringLiteral("Печат на карти"));
    count_ = new QLabel(batchCountText(check.cardCount()), this);
    count_->setObjectName(QStringLiteral("count"));
    // The index is the numeric value of initial.sides, so the three items must follow the order of
    // output::Sides; choice() casts back the same way.
    side_ = choices(this, {QStringLiteral("Лице"), QStringLiteral("Гръб"), QStringLiteral("Лице и гръб")},
                    static_cast<int>(initial.sides));
    backText_ = new QLineEdit(initial.backText, this);
    backText_->setPlaceholderText(QStringLiteral("Текст на гърба"));
    copies_ = new QSpinBox(this);
    copies_->setRange(1, 999);
    copies_->setValue(initial.copies);
    // Item 0 stands for the default printer, so printer indices are shifted by one: an
    // initial.printer of -1 selects item 0, and with printers {"A", "B"} an initial.printer of 1
    // selects item 2, "B"; choice() subtracts the one again.
    printer_ = choices(this, QStringList {QStringLiteral("(принтерът по подразбиране)")} + printers, initial.printer + 1);
    order_ = choices(this,
                     {QStringLiteral("Лицето и гърбът на всяка карта (двустранен печат)"),
                      QStringLiteral("Първо всички лица, после всички гърбове")},
                     static_cast<int>(initial.order));
    problemsTitle_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0); // busy until the first piece is done
    stopCheck_ = new QPushButton(this);
    // Not auto-default, so Enter in the dialog is not taken by this button.
    stopCheck_->setAutoDefault(false);
    problems_ = new QPlainTextEdit(this);
    problems_->setReadOnly(true);
    problems_->setMinimumSize(420, 120);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Страна:"), side_);
    form->addRow(QStringLiteral("Текст на гърба:"), backText_);
    form->addRow(QStringLiteral("Копия:"), copies_);
    form->addRow(QStringLiteral("Принтер:"), printer_);
    form->addRow(QStringLiteral("Ред на страниците:"), order_);

    auto* buttons = new QDialogButtonBox(this);
    print_ = buttons->addButton(QStringLiteral("Печат"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Откажи"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* checking = new QHBoxLayout;
    checking->addWidget(progress_, 1);
    checking->addWidget(stopCheck_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(count_);
    layout->addLayout(form);
    layout->addWidget(problemsTitle_);
    layout->addLayout(checking);
    layout->addWidget(problems_);
    layout->addWidget(buttons);

    // Each report replaces the busy range with a real one, e.g. done 3 of total 10 draws the bar
    // at 3/10 labelled "3 от 10 карти".
    connect(&check_, &BatchCheck::progress, this, [this](int done, int total) {
        progress_->setRange(0, total);
        progress_->setValue(done);
        progress_->setFormat(QStringLiteral("%1 от %2 карти").arg(done).arg(total));
    });
    // The signal carries no result; showCheck reads it from check_.
    connect(&check_, &BatchCheck::finished, this, [this] { showCheck(); });
    connect(stopCheck_, &QPushButton::clicked, this, [this] {
        if (check_.running()) {
            // The dialog redraws from the check's state right after stopping, without waiting for
            // a signal.
            check_.stop();
            showCheck();
        } else {
            // With no check running the button starts one for the current choice.
            recheck();
        }
    });
    // Only side, printer and back text start a new check; changing copies or order leaves the last
    // result shown.
    for (QComboBox* box : {side_, printer_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { recheck(); });
    connect(backText_, &QLineEdit::textChanged, this, [this] { recheck(); });
    // The first check starts while the dialog is being built, so it opens already checking.
    recheck();
}

BatchChoice BatchPrintDialog::choice() const
{
    BatchChoice c;
    // Each index is cast straight to its enum, the inverse of the casts in the constructor.
    c.sides = static_cast<output::Sides>(side_->currentIndex());
    c.backText = backText_->text();
    c.copies = copies_->value();
    c.printer = printer_->currentIndex() - 1;
    c.order = static_cast<output::SideOrder>(order_->currentIndex());
    return c;
}

void BatchPrintDialog::recheck()
{
    const BatchChoice c = choice();
    // Order matters only when both sides print, and back text whenever the back prints at all.
    order_->setEnabled(c.sides == output::Sides::Both);
    backText_->setEnabled(c.sides != output::Sides::Front);
    // The choice goes to the check before the redraw, so showCheck sees the check's state for this
    // choice.
    check_.check(c);
    showCheck();
}

void BatchPrintDialog::showCheck()
{
    const bool running = check_.running();
    // When no check is running, an empty optional is shown as a stopped check and an empty list as
    // a check that found nothing.
    const std::optional<QStringList>& lines = check_.lines();
    progress_->setVisible(running);
    // The button shows only while there is no result: "Спри проверката" during a check, "Провери"
    // after a stop.
    stopCheck_->setVisible(!lines);
    stopCheck_->setText(running ? QStringLiteral("Спри проверката") : QStringLiteral("Провери"));
    // The problem list appears only when there is at least one problem line.
    problems_->setVisible(lines && !lines->isEmpty());
    if (running) {
        setCursor(Qt::BusyCursor);
        problemsTitle_->setText(QStringLiteral("Проверка на картите…"));
        // The print button stays enabled while checking; its label says the cards print unchecked.
        print_->setText(QStringLiteral("Печат без проверка"));
        return;
    }
    unsetCursor();
    if (!lines) {
        problemsTitle_->setText(QStringLiteral("Проверката е спряна."));
        print_->setText(QStringLiteral("Печат без проверка"));
        return;
    }
    // One problem per line of the text box.
    problems_->setPlainText(lines->join(QLatin1Char('\n')));
    problemsTitle_->setText(lines->isEmpty() ? QStringLiteral("Проверката не откри проблеми.")
                                             : QStringLiteral("Проверката откри проблеми:"));
    // With no problems the button says plain "Печат"; with some, "Печат въпреки това", and
    // printing is still allowed.
    print_->setText(lines->isEmpty() ? QStringLiteral("Печат") : QStringLiteral("Печат въпреки това"));
}

// ---------------------------------------------------------------------------------

PrinterProfileDialog::PrinterProfileDialog(QWidget* parent, const QString& printer,
                                           const layout::PrinterProfile& profile,
                                           std::function<void(const layout::PrinterProfile&)> printCalibration)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Профил на принтера %1").arg(printer));
    // Item 1 stands for PageOrigin::Paper and item 0 for Printable; profile() maps it back the
    // same way.
    origin_ = choices(this, {QStringLiteral("ъгълът на печатната област"), QStringLiteral("ъгълът на листа")},
                      profile.origin == layout::PageOrigin::Paper ? 1 : 0);
    offsetX_ = millimetres(this, "offsetX", profile.offset.x);
    offsetY_ = millimetres(this, "offsetY", profile.offset.y);
    frontX_ = millimetres(this, "frontX", profile.frontCorrection.x);
    frontY_ = millimetres(this, "frontY", profile.frontCorrection.y);
    backX_ = millimetres(this, "backX", profile.backCorrection.x);
    backY_ = millimetres(this, "backY", profile.backCorrection.y);
    // The items must follow layout::PaperKind's order, with Custom last as item 4; namedPaper
    // covers items 0 to 3.
    paper_ = choices(this,
                     {QStringLiteral("по подразбиране на принтера"), QStringLiteral("A4"), QStringLiteral("Letter"),
                      QStringLiteral("CR80 (85,6 x 54 мм)"), QStringLiteral("друга")},
                     static_cast<int>(profile.paper.kind));
    // When paperSize gives no size, the edits start at 85.6 by 54 mm; the lower bound of 1 keeps a
    // paper from having no size.
    const auto size = layout::paperSize(profile.paper);
    paperWidth_ = millimetres(this, "paperWidth", size ? size->x : 85.6, 1, 10000);
    paperHeight_ = millimetres(this, "paperHeight", size ? size->y : 54, 1, 10000);
    orientation_ = choices(this, {QStringLiteral("портрет"), QStringLiteral("пейзаж")}, profile.landscape ? 1 : 0);
    duplex_ = choices(this, {QStringLiteral("не"), QStringLiteral("по дългия ръб"), QStringLiteral("по късия ръб")},
                      static_cast<int>(profile.duplex));
    backRotated_ = new QCheckBox(QStringLiteral("Гърбът е обърнат на 180°"), this);
    backRotated_->setChecked(profile.backRotated);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Начало:"), origin_);
    form->addRow(QStringLiteral("Отместване, мм (хор., верт.):"), pair(this, offsetX_, offsetY_));
    form->addRow(QStringLiteral("Корекция на лицето, мм:"), pair(this, frontX_, frontY_));
    form->addRow(QStringLiteral("Корекция на гърба, мм:"), pair(this, backX_, backY_));
    form->addRow(QStringLiteral("Хартия:"), paper_);
    form->addRow(QStringLiteral("Размер, мм (шир., вис.):"), pair(this, paperWidth_, paperHeight_));
    form->addRow(QStringLiteral("Ориентация:"), orientation_);
    form->addRow(QStringLiteral("Двустранен печат:"), duplex_);
    form->addRow(QString(), backRotated_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* calibration = buttons->addButton(QStringLiteral("Пробна карта"), QDialogButtonBox::ActionRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Запази"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Откажи"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The test card prints with the profile as it stands in the widgets, unsaved, and the dialog
    // stays open; the callback is moved into the lambda, which keeps it for the connection's life.
    connect(calibration, &QPushButton::clicked, this,
            [this, printCalibration = std::move(printCalibration)] { printCalibration(this->profile()); });

    auto updateSize = [this] {
        // The size edits take input only for the custom entry.
        const bool custom = paper_->currentIndex() == static_cast<int>(layout::PaperKind::Custom);
        paperWidth_->setEnabled(custom);
        paperHeight_->setEnabled(custom);
        // For a named paper with a known size the edits show that size; choosing custom leaves
        // them as they were, so switching from A4 to custom starts from A4's size.
        if (const auto shown = layout::paperSize(namedPaper(paper_->currentIndex())); shown && !custom) {
            paperWidth_->setValue(shown->x);
            paperHeight_->setValue(shown->y);
        }
    };
    connect(paper_, &QComboBox::currentIndexChanged, this, updateSize);
    // Run once so the edits match the paper shown when the dialog opens.
    updateSize();

    // A length that is no length (marked in its edit) is neither kept nor printed with.
    const MillimetreEdit* lengths[] = {offsetX_, offsetY_, frontX_, frontY_, backX_, backY_, paperWidth_, paperHeight_};
    // Save and the test card are enabled only while all eight lengths are acceptable; any edit's
    // acceptableChanged re-runs the test over all of them.
    auto allLengthsTaken = [=] {
        const bool taken = std::all_of(std::begin(lengths), std::end(lengths),
                                       [](const MillimetreEdit* edit) { return edit->acceptable(); });
        save->setEnabled(taken);
        calibration->setEnabled(taken);
    };
    for (const MillimetreEdit* length : lengths)
        connect(length, &MillimetreEdit::acceptableChanged, this, allLengthsTaken);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

layout::PrinterProfile PrinterProfileDialog::profile() const
{
    layout::PrinterProfile p;
    p.origin = origin_->currentIndex() == 1 ? layout::PageOrigin::Paper : layout::PageOrigin::Printable;
    p.offset = {offsetX_->value(), offsetY_->value()};
    p.frontCorrection = {frontX_->value(), frontY_->value()};
    p.backCorrection = {backX_->value(), backY_->value()};
    // Only the custom entry reads the two size edits; other entries take the named paper, so sizes
    // shown in disabled edits are never stored.
    if (paper_->currentIndex() == static_cast<int>(layout::PaperKind::Custom))
        p.paper = {layout::PaperKind::Custom, paperWidth_->value(), paperHeight_->value()};
    else
        p.paper = namedPaper(paper_->currentIndex());
    p.landscape = orientation_->currentIndex() == 1;
    // The duplex_ items must follow layout::Duplex's order.
    p.duplex = static_cast<layout::Duplex>(duplex_->currentIndex());
    p.backRotated = backRotated_->isChecked();
    return p;
}

ReprintDialog::ReprintDialog(QWidget* parent, const ReprintQuestion& question) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Повторен печат"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(question.text, this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* again = new QWidget(this);
    // The reason and note share one container so a single setEnabled greys or restores both.
    auto* form = new QFormLayout(again);
    reason_ = new QComboBox(again);
    reason_->setObjectName(QStringLiteral("reason"));
    // Items follow ReprintReasons, so answer() can index that array by the combo's index.
    for (const issuing::Reason reason : ReprintReasons)
        reason_->addItem(reasonWord(reason));
    // No reason is taken for granted: a card printed again is recorded for the reason the
    // operator chose.
    reason_->setPlaceholderText(QStringLiteral("изберете"));
    // Index -1 shows the placeholder and counts as no reason in the checks below.
    reason_->setCurrentIndex(-1);
    note_ = new QLineEdit(again);
    note_->setObjectName(QStringLiteral("note"));
    form->addRow(QStringLiteral("Причина:"), reason_);
    form->addRow(QStringLiteral("Бележка:"), note_);

    // With offerLeaveOut the dialog starts on leaving issued cards out, reason and note greyed;
    // toggled on the second button enables them when it is picked and disables them when it is
    // not. Without it leaveOut_ stays null and a reason is always needed.
    if (question.offerLeaveOut) {
        leaveOut_ = new QRadioButton(QStringLiteral("Пропусни издадените карти"), this);
        auto* printAgain = new QRadioButton(QStringLiteral("Отпечатай ги отново"), this);
        leaveOut_->setChecked(true);
        layout->addWidget(leaveOut_);
        layout->addWidget(printAgain);
        again->setEnabled(false);
        connect(printAgain, &QRadioButton::toggled, again, &QWidget::setEnabled);
    }
    layout->addWidget(again);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* print = buttons->button(QDialogButtonBox::Ok);
    print->setText(QStringLiteral("Печат"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Откажи"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // "Печат" only once there is an answer: the issued cards left out, or a reason.
    const auto answered = [this, print] {
        print->setEnabled((leaveOut_ && leaveOut_->isChecked()) || reason_->currentIndex() >= 0);
    };
    connect(reason_, &QComboBox::currentIndexChanged, this, answered);
    if (leaveOut_)
        connect(leaveOut_, &QRadioButton::toggled, this, answered);
    // Run once so the button starts right: enabled when leaving out is preselected, disabled when
    // a reason is still needed.
    answered();
}

void ReprintDialog::accept()
{
    // A disabled button does not stop accept() being reached another way, so the same test as in
    // answered is repeated here.
    if (!(leaveOut_ && leaveOut_->isChecked()) && reason_->currentIndex() < 0)
        return; // Enter before a reason is chosen
    QDialog::accept();
}

ReprintAnswer ReprintDialog::answer() const
{
    ReprintAnswer answer;
    answer.leaveOut = leaveOut_ && leaveOut_->isChecked();
    // After an accepted dialog the index is -1 only when leaveOut is set; max turns it into 0 so
    // the array read stays in range, and the reason then has no meaning.
    answer.reason = ReprintReasons[static_cast<std::size_t>(std::max(0, reason_->currentIndex()))];
    answer.note = note_->text();
    return answer;
}
