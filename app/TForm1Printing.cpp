// Printing: one card from the layout panel, many cards from the list, printer profiles
// and the calibration card. Every print goes through its printer's profile.
#include "TForm1.h"

#include "BatchCheck.h"
#include "CardCheck.h"
#include "CardPrinting.h"
#include "ListGridView.h"
#include "QtText.h"

#include "Charset.h"
#include "PrintCheck.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QStringList problemLines(const std::vector<output::CheckProblem>& problems)
{
    QStringList lines;
    for (const output::CheckProblem& problem : problems)
        lines << fromCp1251(output::problemTextBg(problem));
    return lines;
}

} // namespace

bool TForm1::charsetChosen()
{
    if (CBcharset->currentIndex() >= 0)
        return true;
    platform_.dialogs.message(this, Dialogs::Icon::None, QString::fromLatin1(layout::InvalidCharsetMessage));
    return false;
}

std::optional<std::filesystem::path> TForm1::photosToPrint() const
{
    std::filesystem::path folder = photoFolder();
    if (!printPhotos() || folder.empty())
        return std::nullopt;
    return folder;
}

void TForm1::addPhotos(CardPrintRequest& request) const
{
    if (const std::optional<std::filesystem::path> folder = photosToPrint()) {
        request.printPhotos = true;
        request.photoFolder = *folder;
    }
}

int TForm1::selectedCharset() const { return layout::CharsetFromName(toCp1251(CBcharset->currentText())); }

layout::PrinterProfile TForm1::setUpPrinter(int index, bool twoSidedJob)
{
    platform_.printers.select(index);
    const layout::PrinterProfile profile
        = layout::profileOf(profiles_, platform_.printers.currentName().toStdString());
    platform_.printers.setUp(profile, twoSidedJob);
    return profile;
}

std::optional<layout::PrinterProfile> TForm1::printDialog(int& copies, const layout::PrinterProfile& profile,
                                                          bool twoSidedJob)
{
    const QString before = platform_.printers.currentName();
    const std::optional<int> chosen = platform_.printers.printDialog(this, copies);
    if (!chosen)
        return std::nullopt;
    copies = *chosen;
    // Another printer chosen in the dialog prints through its own profile.
    const layout::PrinterProfile used = platform_.printers.currentName() == before
        ? profile
        : layout::profileOf(profiles_, platform_.printers.currentName().toStdString());
    // The dialog sets a page of its own: the profile's is set again for the job.
    platform_.printers.setUp(used, twoSidedJob);
    return used;
}

void TForm1::reportOutcome(const PrintOutcome& outcome)
{
    if (outcome.cancelled)
        showStatus(QStringLiteral("Печатът е отказан"));
    if (!outcome.note.empty())
        platform_.dialogs.message(this, Dialogs::Icon::Information, QString::fromStdString(outcome.note));
}

// ---------------------------------------------------------------------------------
// One card

void TForm1::BprintClick()
{
    if (!Panel.SetupMode && !isCardRow(Panel.CardRow)) { // another list opened since
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("Ред %1 няма запис за печат.").arg(Panel.CardRow));
        return;
    }
    if (!charsetChosen())
        return;
    layout::PrinterProfile profile = setUpPrinter(CBprinter->currentIndex(), false);
    // The check of a batch, for this one card: asked once, before the job begins.
    if (!Panel.SetupMode) {
        const output::RowCard card {Panel.CardRow, cardTexts()};
        const output::Sides side = output::showsBack(Panel) ? output::Sides::Back : output::Sides::Front;
        const QStringList problems = problemLines(checkBeforePrinting(Layout, selectedCharset(),
                                                                      output::printerDpi(Panel), {&card, 1}, side,
                                                                      photosToPrint(), artwork_));
        if (!problems.isEmpty()
            && platform_.dialogs.ask(this, problems.join(QLatin1Char('\n'))
                                               + QStringLiteral("\n\nДа се отпечата ли картата?"))
                != Dialogs::Answer::Yes)
            return;
    }
    int copies = 1;
    const std::optional<layout::PrinterProfile> chosen = printDialog(copies, profile, false);
    if (!chosen)
        return;
    std::unique_ptr<PrintJob> job = platform_.printers.beginJob(QString::fromLatin1(PrintJobTitle), copies);
    CardPrintRequest request {Layout, selectedCharset(), Panel.SetupMode, *chosen, output::printerDpi(Panel),
                              {output::PrintPage {cardTexts(), output::showsBack(Panel)}}};
    addPhotos(request);
    request.artwork = artwork_;
    reportOutcome(printCards(*job, request));
}

// ---------------------------------------------------------------------------------
// Many cards

std::vector<int> TForm1::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : StringGrid1->selectionModel()->selectedRows())
        if (index.row() + 1 <= grid_.numberedRows())
            rows.push_back(index.row() + 1);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TForm1::PrintSelectedClick() { printRows(selectedRows()); }

void TForm1::PrintAllClick()
{
    std::vector<int> rows(static_cast<std::size_t>(grid_.numberedRows()));
    std::iota(rows.begin(), rows.end(), 1);
    printRows(rows);
}

void TForm1::printRows(const std::vector<int>& chosenRows)
{
    // Blank lines are shown in the list but are no cards.
    std::vector<int> rows;
    std::copy_if(chosenRows.begin(), chosenRows.end(), std::back_inserter(rows), [this](int row) { return isCardRow(row); });
    if (rows.empty()) {
        platform_.dialogs.message(this, Dialogs::Icon::Information, QStringLiteral("Няма записи за печат."));
        return;
    }
    if (!charsetChosen())
        return;
    const auto twoSided = [](const BatchChoice& c) {
        return c.sides == output::Sides::Both && c.order == output::SideOrder::CardByCard;
    };
    // The cards as the list holds them now, for the check in the background; the back
    // text, one for all, is the dialog's.
    auto cards = std::make_shared<std::vector<output::RowCard>>();
    cards->reserve(rows.size());
    for (const int row : rows)
        cards->push_back({row, rowTexts(row, {})});
    BatchCheck check({Layout, selectedCharset(), photosToPrint(), cards, [&](const BatchChoice& c) {
                          setUpPrinter(c.printer, twoSided(c));
                          const QPoint dpi = platform_.printers.resolution();
                          return output::Dpi {dpi.x(), dpi.y()};
                      }, artwork_});

    BatchChoice initial;
    initial.backText = ed_back->text();
    initial.printer = CBprinter->currentIndex();
    const std::optional<BatchChoice> choice = platform_.dialogs.batchPrint(this, initial, platform_.printers.names(), check);
    check.stop(); // printed without it, when the operator would not wait
    if (!choice)
        return;

    const layout::PrinterProfile profile = setUpPrinter(choice->printer, twoSided(*choice));
    int copies = choice->copies;
    const std::optional<layout::PrinterProfile> chosen = printDialog(copies, profile, twoSided(*choice));
    if (!chosen)
        return;

    std::vector<output::CardTexts> texts;
    texts.reserve(cards->size());
    const std::string back = toCp1251(choice->backText);
    for (const output::RowCard& card : *cards) {
        texts.push_back(card.texts);
        texts.back().back = back;
    }
    const QPoint dpi = platform_.printers.resolution();
    CardPrintRequest request {Layout, selectedCharset(), false, *chosen, {dpi.x(), dpi.y()},
                              output::printPages(texts, choice->sides, choice->order)};
    addPhotos(request);
    request.artwork = artwork_;

    std::unique_ptr<PrintJob> job = platform_.printers.beginJob(QString::fromLatin1(PrintJobTitle), copies);
    std::unique_ptr<ProgressWindow> progress
        = platform_.dialogs.progress(this, QStringLiteral("Печат на %1 карти").arg(rows.size()));
    const PrintOutcome outcome = printCards(
        *job, request,
        [&](std::size_t done, std::size_t total) {
            progress->setProgress(static_cast<int>(done), static_cast<int>(total));
        },
        [&] { return progress->cancelled(); });
    progress.reset();
    reportOutcome(outcome);
    if (!outcome.cancelled)
        showStatus(QStringLiteral("Отпечатани: %1 карти, %2 страници").arg(rows.size()).arg(request.pages.size()));
}

// ---------------------------------------------------------------------------------
// Printer profiles

void TForm1::BprofileClick()
{
    platform_.printers.select(CBprinter->currentIndex());
    const QString printer = platform_.printers.currentName();
    const std::string key = printer.toStdString();
    std::optional<layout::PrinterProfile> edited = layout::profileOf(profiles_, key);
    // A paper the card cannot lie on is refused, and the dialog opens again with the edits.
    while ((edited = platform_.dialogs.printerProfile(
                this, printer, *edited,
                [this](const layout::PrinterProfile& profile) { guarded([&] { printCalibration(profile); }); }))) {
        const auto problem = layout::cardOffTheProfilesPaper(*edited, {Layout.CardW, Layout.CardH});
        if (!problem) {
            profiles_[key] = *edited;
            return;
        }
        platform_.dialogs.errorBox(this, QString::fromStdString(*problem));
    }
}

void TForm1::printCalibration(const layout::PrinterProfile& profile)
{
    if (!charsetChosen())
        return;
    // Both sides, so that the front's and the back's corrections can be read.
    const bool twoSided = profile.duplex != layout::Duplex::Off;
    platform_.printers.select(CBprinter->currentIndex());
    platform_.printers.setUp(profile, twoSided);
    const std::optional<int> copies = platform_.printers.printDialog(this, 1);
    if (!copies)
        return;
    platform_.printers.setUp(profile, twoSided); // the dialog set a page of its own
    std::unique_ptr<PrintJob> job = platform_.printers.beginJob(QString::fromLatin1(PrintJobTitle), *copies);
    const QPoint dpi = platform_.printers.resolution();
    reportOutcome(printCalibrationCard(*job, Layout, selectedCharset(), profile, {dpi.x(), dpi.y()}, output::Sides::Both));
}
