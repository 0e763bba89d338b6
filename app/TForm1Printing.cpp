// Printing: one card from the layout panel, many cards from the list, printer profiles
// and the calibration card. Every print goes through its printer's profile.
#include "TForm1.h"

#include <QFileInfo>
#include <QPointer>

#include <unordered_set>

#include "BatchCheck.h"
#include "CardCheck.h"
#include "CardPrinting.h"
#include "ListGridView.h"
#include "QtText.h"
#include "BackgroundWork.h"
#include "RegisterWindow.h"
#include "RegisterWords.h"
#include "ServiceNumber.h"
#include "ListSearch.h"

#include "Charset.h"
#include "Errors.h"
#include "PrintCheck.h"

#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Converts each check problem to one display line, keeping the order of the problems; the problem
// text comes back in cp1251 and is turned into a QString here. An empty vector gives an empty
// list, which callers read as "nothing to ask".
QStringList problemLines(const std::vector<output::CheckProblem>& problems)
{
    QStringList lines;
    for (const output::CheckProblem& problem : problems)
        lines << fromCp1251(output::problemTextBg(problem));
    return lines;
}

} // namespace

// A selection exists when the combo's index is 0 or more; -1 means no charset is chosen. In that
// case the operator is told and false is returned, so the one-card, batch and calibration prints
// all stop before any printer is touched.
bool TForm1::charsetChosen()
{
    if (CBcharset->currentIndex() >= 0)
        return true;
    platform_.dialogs.message(this, Dialogs::Icon::None, QString::fromLatin1(layout::InvalidCharsetMessage));
    return false;
}

// Photos are printed only when the option is on and the folder is not empty; either one missing
// gives nullopt. The same answer feeds both the pre-print check and the request, so the two always
// agree.
std::optional<std::filesystem::path> TForm1::photosToPrint() const
{
    std::filesystem::path folder = photoFolder();
    if (!printPhotos() || folder.empty())
        return std::nullopt;
    return folder;
}

// When there are no photos to print, printPhotos and photoFolder keep whatever the request already
// held. The code is copied on every call.
void TForm1::addPhotosAndCode(CardPrintRequest& request) const
{
    if (const std::optional<std::filesystem::path> folder = photosToPrint()) {
        request.printPhotos = true;
        request.photoFolder = *folder;
    }
    request.code = code_;
}

// The combo's text is converted to cp1251 before the lookup, because CharsetFromName takes the
// narrow encoding.
int TForm1::selectedCharset() const { return layout::CharsetFromName(toCp1251(CBcharset->currentText())); }

// The printer must be selected before its name is read; otherwise the profile of the previously
// selected printer would be looked up and applied. The profile is returned so that printDialog can
// reuse it when the dialog keeps the same printer.
layout::PrinterProfile TForm1::setUpPrinter(int index, bool twoSidedJob)
{
    platform_.printers.select(index);
    const layout::PrinterProfile profile
        = layout::profileOf(profiles_, platform_.printers.currentName().toStdString());
    platform_.printers.setUp(profile, twoSidedJob);
    return profile;
}

// copies works both ways: it is the dialog's starting value and is replaced with the confirmed
// count. On cancel, nullopt is returned and copies is left as it was.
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

// The issue marks are read again even for a cancelled job, since cards issued before the cancel
// are already in the register. A cancel sets the status line, and a non-empty note is shown in its
// own information box.
void TForm1::reportOutcome(const PrintOutcome& outcome)
{
    readIssueMarks(); // the grid shows the cards just issued
    if (outcome.cancelled)
        showStatus(QStringLiteral("Печатът е отказан"));
    if (!outcome.note.empty())
        platform_.dialogs.message(this, Dialogs::Icon::Information, QString::fromStdString(outcome.note));
}

// ---------------------------------------------------------------------------------
// The issuing register

namespace {

// Builds the message shown when the register cannot be opened, with the exception's text added;
// several callers use it.
QString registerFailure(const std::exception& e)
{
    return QStringLiteral("Регистърът на издадените карти не може да бъде отворен: %1").arg(QString::fromUtf8(e.what()));
}

// The question about cards the register shows as issued: of one card, why it is printed
// again and which card it replaces; of a batch, how many and which, and whether to leave
// them out.
ReprintQuestion reprintQuestion(const std::vector<output::RowCard>& cards, const CardsPlan& plan,
                                const std::vector<std::size_t>& issued)
{
    // With a single card, plan.marks.front() is that card's mark, and cells[3] and cells[0] go
    // into the question. The false in the second field means no leave-out choice is offered for
    // one card.
    if (cards.size() == 1) {
        const output::CardTexts& card = cards.front().texts;
        return {QStringLiteral("Картата на %1, служебен номер %2, е издадена: %3.\n\nЗащо се печата отново?")
                    .arg(fromCp1251(card.cells[3]), fromCp1251(card.cells[0]),
                         issuedWords(card.cells[0], plan.marks.front())),
                false};
    }
    QStringList numbers;
    // issued holds indexes into cards. At most five numbers are listed. For example, issued =
    // {0,2,4,6,8,9} lists the numbers of cards 0, 2, 4, 6 and 8, followed by an ellipsis.
    for (std::size_t i = 0; i < issued.size() && i < 5; ++i)
        numbers << fromCp1251(cards[issued[i]].texts.cells[0]);
    if (issued.size() > 5)
        numbers << QStringLiteral("…");
    return {QStringLiteral("%1 от %2 карти са на служебни номера, които регистърът показва като издадени (%3).")
                .arg(issued.size())
                .arg(cards.size())
                .arg(numbers.join(QStringLiteral(", "))),
            true};
}

} // namespace

// Returns true when printing may go on and false when it must not. Printing to a file, or having
// no register spec, returns true and leaves issued empty, so printJob prints without the register.
// Otherwise the register is opened and planned on a worker, the reprint question is handled, and
// issueRows records the job. cards may be shortened in place.
bool TForm1::issueCards(std::vector<output::RowCard>& cards, IssueDetails details, std::optional<IssuedCards>& issued)
{
    if (platform_.printers.printsToFile())
        return true; // a file is no card
    CardsPlan plan;
    try {
        const std::optional<std::string> spec = registerSpec(options_, localPath(SettingsDir));
        if (!spec)
            return true;
        details.validity = cardValidity(options_);
        // The register is asked on a thread of its own: a server that does not answer
        // leaves the window alive, and the operator may give up on it.
        struct Planned {
            OpenedRegister opened;
            issuing::PlanContext context;
            CardsPlan plan;
        };
        // The worker gets its own copy of the cards holding only each row and cells[0]. It never
        // touches the caller's cards vector, which the UI thread may still change.
        auto numbers = std::make_shared<std::vector<output::RowCard>>();
        for (const output::RowCard& card : cards)
            numbers->push_back({card.row, {{card.texts.cells[0]}, {}}});
        const std::optional<std::shared_ptr<Planned>> planned = waitForWork<std::shared_ptr<Planned>>(
            platform_.dialogs, this, QStringLiteral("Регистърът на издадените карти…"),
            [spec = *spec, options = options_, numbers, sides = details.sides] {
                auto done = std::make_shared<Planned>();
                done->opened = openRegister(spec, options);
                done->context = planContext(*done->opened.store, options);
                done->plan = planJob(*done->opened.store, output::CardsInMemory(*numbers), sides, done->context);
                return done;
            });
        // No result from waitForWork means the wait was abandoned. The job then stops with the
        // cancelled status, and nothing is recorded.
        if (!planned) {
            showStatus(QStringLiteral("Печатът е отказан"));
            return false;
        }
        Planned& done = **planned;
        // When the register was newly created, its location is shown so the operator knows where
        // it was made.
        if (done.opened.made)
            showStatus(QStringLiteral("Създаден е нов регистър: %1")
                           .arg(QFile::decodeName(done.opened.store->where().c_str())));
        issued.emplace();
        issued->store = std::move(done.opened.store);
        issued->context = done.context;
        plan = std::move(done.plan);
    } catch (const std::exception& e) {
        // issued is cleared so the caller never prints through a register that failed part-way
        // through opening or planning.
        issued.reset();
        platform_.dialogs.errorBox(this, registerFailure(e) + QStringLiteral("\n\nНищо не е отпечатано."));
        return false;
    }
    // These are the indexes of cards that the plan found already issued.
    const std::vector<std::size_t> reprints = plan.reprints();
    // reprintReasonGiven_ is set only while printNewCard runs BprintClick. The reason chosen in
    // the register window is then used without asking the operator again.
    if (!reprints.empty() && reprintReasonGiven_) {
        details.reprintReason = *reprintReasonGiven_;
    } else if (!reprints.empty()) {
        const std::optional<ReprintAnswer> answer
            = platform_.dialogs.reprint(this, reprintQuestion(cards, plan, reprints));
        if (!answer)
            return false;
        // Leaving the reprints out keeps only the indexes from withoutReprints. When nothing is
        // left, the operator is told and false stops the print.
        if (answer->leaveOut) {
            std::vector<output::RowCard> kept;
            for (const std::size_t i : withoutReprints(plan))
                kept.push_back(std::move(cards[i]));
            cards = std::move(kept);
            if (cards.empty()) {
                platform_.dialogs.message(this, Dialogs::Icon::Information,
                                          QStringLiteral("Всички карти са издадени: нищо не е отпечатано."));
                return false;
            }
            // The plan is built again, this time on the UI thread with the already open store and
            // context, because the old plan's indexes refer to the untrimmed vector.
            plan = planJob(*issued->store, output::CardsInMemory(cards), details.sides, issued->context);
        } else {
            // Otherwise every card is reprinted with the operator's reason, and the note is
            // converted to cp1251 for the register.
            details.reprintReason = answer->reason;
            details.note = toCp1251(answer->note);
        }
    }
    // The printer name and the list file are taken now, after the print dialog, so the record
    // names the printer actually chosen.
    details.printer = platform_.printers.currentName().toStdString();
    details.listFile = QFile::encodeName(currentFile_).toStdString();
    try {
        // The rows are written before anything is printed. A failure here stops the job, and the
        // error box tells the operator that nothing was printed.
        issued->rows = issueRows(output::CardsInMemory(cards), plan, details, issued->context);
    } catch (const std::exception& e) {
        platform_.dialogs.errorBox(this, QString::fromUtf8(e.what()) + QStringLiteral("\n\nНищо не е отпечатано."));
        return false;
    }
    return true;
}

// Without register data the cards are printed plainly. With it, printing goes through
// printIssuedCards, which receives the rows just written.
PrintOutcome TForm1::printJob(PrintJob& job, const CardPrintRequest& request, std::optional<IssuedCards>& issued,
                              const PrintProgress& progress, const CancelCheck& cancelled)
{
    if (!issued)
        return printCards(job, request, progress, cancelled);
    return printIssuedCards(*issued, job, request, progress, cancelled);
}

struct TForm1::PanelRegister {
    // spec is the register the store was opened for; a different spec forces a reopen.
    std::string spec;
    // Shared with worker lambdas through a shared_ptr and kept between lookups, so each history
    // question for a card does not have to open the register again.
    std::unique_ptr<issuing::Store> store;
};

void TForm1::showIssueHistory()
{
    // Each call takes a new ticket in historyAsked_. Only the result for the latest ticket is
    // shown, so a slow lookup for an earlier card cannot overwrite a later one.
    const int asked = ++historyAsked_;
    // The label is hidden at once, so the last card's history does not stay visible while the new
    // one loads or when the lookup is skipped below.
    LabelHistory->hide();
    if (Panel.SetupMode)
        return;
    const std::optional<std::string> spec = registerSpec(options_, localPath(SettingsDir));
    // A local register file that does not exist yet is not created just to show history; server
    // addresses are always asked.
    if (!spec || (!issuing::isServerAddress(*spec) && !std::filesystem::exists(*spec)))
        return;
    issuing::ListFilter filter;
    filter.number = grid_.cell(1, Panel.CardRow);
    if (filter.number.empty())
        return;
    // A few of the newest: the Регистър window has them all.
    constexpr std::size_t Shown = 4;
    // One row more than is shown is fetched, only so that "there are more" can be told. With five
    // rows back, four are listed and the fifth becomes the ellipsis line.
    filter.limit = Shown + 1;
    if (!panelRegister_)
        panelRegister_ = std::make_shared<PanelRegister>();
    // The window may be destroyed before the worker finishes. The QPointer turns into null in that
    // case, and the queued lambda checks it.
    QPointer<TForm1> window(this);
    registerWork_.start([window, asked, connection = panelRegister_, spec = *spec, filter,
                         options = options_] {
        QStringList lines;
        try {
            // The cached connection is reused only while it is open and was opened for the same
            // spec.
            if (!connection->store || connection->spec != spec) {
                connection->store.reset();
                connection->store = openRegister(spec, options, true).store;
                connection->spec = spec;
            }
            const std::vector<issuing::IssueRow> rows = connection->store->rows(filter);
            for (std::size_t i = 0; i < rows.size() && i < Shown; ++i) {
                const issuing::IssueRow& row = rows[i];
                lines << QStringLiteral("%1  %2, %3, %4")
                             .arg(shownTime(row.time), reasonWord(row.reason), outcomeWord(row.outcome),
                                  QString::fromStdString(row.printer));
            }
            if (rows.size() > Shown)
                lines << QStringLiteral("… (всички в „Регистър“)");
            lines.prepend(rows.empty() ? QStringLiteral("Регистър: няма издадени карти.")
                                       : QStringLiteral("Регистър, издадени карти:"));
        } catch (const std::exception& e) {
            // A failed read drops the connection, so the next call opens the register from the
            // start instead of reusing a broken store.
            connection->store.reset(); // opened again at the next question
            lines = QStringList {QStringLiteral("Регистърът не може да бъде прочетен: %1").arg(QString::fromUtf8(e.what()))};
        }
        // The result is queued to the window's thread, because labels may only be changed there. A
        // missing window or a newer ticket makes it do nothing.
        QMetaObject::invokeMethod(window, [window, asked, lines] {
            if (!window || asked != window->historyAsked_)
                return;
            window->LabelHistory->setText(lines.join(QLatin1Char('\n')));
            window->LabelHistory->show();
            window->ImageView(); // lays the lines out under the preview
        }, Qt::QueuedConnection);
    });
}

// Opens the register window with an empty number.
void TForm1::RegisterViewClick() { openRegisterWindow({}); }

void TForm1::RegisterPersonClick()
{
    // Only card rows are looked up. The service number in column 1 is trimmed before it is passed
    // on.
    const int row = StringGrid1->currentGridRow();
    if (!isCardRow(row))
        return;
    openRegisterWindow(std::string(records::trimmedServiceNumber(grid_.cell(1, row))));
}

// Tells the operator when the register is switched off, or when a local register file does not
// exist yet. Otherwise the register is opened on a worker, and the new window takes ownership of
// the opened store.
void TForm1::openRegisterWindow(const std::string& number)
{
    const std::optional<std::string> spec = registerSpec(options_, localPath(SettingsDir));
    if (!spec) {
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("Регистърът е изключен (register=off в Options.ini)."));
        return;
    }
    if (!issuing::isServerAddress(*spec) && !std::filesystem::exists(*spec)) {
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("Още няма регистър %1: с него не е отпечатана нито една карта.")
                                      .arg(QFile::decodeName(spec->c_str())));
        return;
    }
    std::optional<std::shared_ptr<OpenedRegister>> opened;
    try {
        opened = waitForWork<std::shared_ptr<OpenedRegister>>(
            platform_.dialogs, this, QStringLiteral("Регистърът на издадените карти…"),
            [spec = *spec, options = options_] { return std::make_shared<OpenedRegister>(openRegister(spec, options)); });
    } catch (const std::exception& e) {
        platform_.dialogs.errorBox(this, registerFailure(e));
        return;
    }
    // No result means the wait was given up, so nothing more is shown.
    if (!opened)
        return;
    auto* window = new RegisterWindow(this, platform_.dialogs, std::move((*opened)->store), deskName(options_), number);
    // The window deletes itself on close, which also releases the store moved into it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &RegisterWindow::reprintRequested, this,
            [this](std::string number, issuing::Reason reason) { guarded([&] { printNewCard(number, reason); }); });
    window->show();
}

void TForm1::printNewCard(const std::string& number, issuing::Reason reason)
{
    // Numbers are compared by their key form, so two spellings of the same number are found as
    // one.
    const std::string key = records::serviceNumberKey(number);
    int found = 0;
    // Grid rows start at 1, so 0 is free to mean "not found". The loop stops at the first matching
    // card row.
    for (int row = 1; row <= grid_.numberedRows() && !found; ++row)
        if (isCardRow(row) && records::serviceNumberKey(grid_.cell(1, row)) == key)
            found = row;
    if (!found) {
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("%1 не е в отворения списък: отворете списъка, в който е, за да "
                                                 "отпечатате новата карта.")
                                      .arg(fromCp1251(number)));
        return;
    }
    // The list tab is shown and the row selected, then the double-click handler loads the row into
    // the panel just as the operator would.
    PageControl1->setCurrentIndex(1);
    StringGrid1->setCurrentGridRow(found);
    StringGrid1DblClick();
    // In setup mode, or when the panel shows the back, the card is not printed from here.
    if (Panel.SetupMode || output::showsBack(Panel))
        return; // the panel is somebody else's now
    // The reason is set only for the length of BprintClick, so issueCards uses it instead of
    // asking, and it is cleared afterwards.
    reprintReasonGiven_ = reason;
    BprintClick();
    reprintReasonGiven_.reset();
}

// Finds cards that are valid today but whose numbers are not in the open list, lists up to ten,
// asks (No by default) and revokes them. Both the search and the revoking run on workers and share
// the same opened store.
void TForm1::LeaversClick()
{
    const std::optional<std::string> spec = registerSpec(options_, localPath(SettingsDir));
    if (!spec || (!issuing::isServerAddress(*spec) && !std::filesystem::exists(*spec))) {
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("Няма регистър, в който да бъдат потърсени карти."));
        return;
    }
    // The list's numbers, and the valid cards of others.
    auto listed = std::make_shared<std::unordered_set<std::string>>();
    for (std::size_t i = 0; i < recordText_.count(); ++i)
        listed->insert(records::serviceNumberKey(records::recordField(recordText_.line(i), 1)));
    struct Found {
        OpenedRegister opened;
        std::vector<issuing::CardRow> cards;
    };
    std::optional<std::shared_ptr<Found>> found;
    try {
        found = waitForWork<std::shared_ptr<Found>>(
            platform_.dialogs, this, QStringLiteral("Търсят се картите на хора извън списъка…"),
            [spec = *spec, options = options_, listed] {
                auto done = std::make_shared<Found>();
                done->opened = openRegister(spec, options);
                const std::string today = issuing::localToday();
                done->opened.store->forEachCard({}, [&](const issuing::CardRow& card) {
                    // A card is chosen only if its state on the local today is Valid and its
                    // number key is missing from the list.
                    if (issuing::stateOn(card.facts, today) == issuing::CardState::Valid
                        && !listed->contains(records::serviceNumberKey(card.number)))
                        done->cards.push_back(card);
                });
                return done;
            });
    } catch (const std::exception& e) {
        platform_.dialogs.errorBox(this, registerFailure(e));
        return;
    }
    if (!found)
        return;
    const std::vector<issuing::CardRow>& cards = (*found)->cards;
    if (cards.empty()) {
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("Всички валидни карти са на хора от списъка."));
        return;
    }
    QStringList named;
    // At most ten cards are named. With twelve found, ten lines are shown, then an ellipsis, while
    // the count in the question still says 12.
    for (std::size_t i = 0; i < cards.size() && i < 10; ++i)
        named << QStringLiteral("%1 %2").arg(cardWords(cards[i].number, cards[i].facts.issue), fromCp1251(cards[i].name));
    if (cards.size() > 10)
        named << QStringLiteral("…");
    if (platform_.dialogs.ask(this,
                              QStringLiteral("%1 валидни карти са на хора, които не са в списъка:\n%2\n\nДа бъдат ли "
                                             "анулирани?")
                                  .arg(cards.size())
                                  .arg(named.join(QLatin1Char('\n'))),
                              Dialogs::Buttons::YesNo, Dialogs::Answer::No)
        != Dialogs::Answer::Yes)
        return;
    // The author of every revocation is this operator and desk. The note names the list file, so
    // it can later be seen which list the cards were missing from.
    issuing::IssueRow by;
    by.operatorName = issuing::thisOperator();
    by.desk = deskName(options_);
    by.note = toCp1251(QStringLiteral("извън списъка %1").arg(QFileInfo(currentFile_).fileName()));
    std::optional<int> revoked;
    try {
        revoked = waitForWork<int>(platform_.dialogs, this, QStringLiteral("Анулират се картите…"),
                                   [found = *found, by] {
                                       int done = 0;
                                       const std::string today = issuing::localToday();
                                       for (const issuing::CardRow& card : found->cards) {
                                           // A change the register refuses is skipped and not
                                           // counted, so the reported count covers only the cards
                                           // actually revoked.
                                           try {
                                               found->opened.store->recordChange(
                                                   {card.number, card.facts.issue}, issuing::Change::Revoked, by, today);
                                               ++done;
                                           } catch (const issuing::ChangeRefused&) {
                                               // changed at another desk meanwhile
                                           }
                                       }
                                       return done;
                                   });
    } catch (const std::exception& e) {
        // After an error, revoked stays empty and no count is shown. The marks are still read
        // again, because cards revoked before the error are already changed.
        platform_.dialogs.errorBox(this, registerFailure(e));
    }
    if (revoked)
        showStatus(QStringLiteral("Анулирани карти: %1").arg(*revoked));
    readIssueMarks();
}

// ---------------------------------------------------------------------------------
// One card

void TForm1::BprintClick()
{
    // The panel's row may no longer hold a record if another list was opened since. Setup mode
    // prints the panel without a record.
    if (!Panel.SetupMode && !isCardRow(Panel.CardRow)) { // another list opened since
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("Ред %1 няма запис за печат.").arg(Panel.CardRow));
        return;
    }
    if (!charsetChosen())
        return;
    // The printer and its profile are set before the check, so the check and the dialog both start
    // from the selected printer's page.
    layout::PrinterProfile profile = setUpPrinter(CBprinter->currentIndex(), false);
    // The check of a batch, for this one card: asked once, before the job begins.
    if (!Panel.SetupMode) {
        const output::RowCard card {Panel.CardRow, cardTexts()};
        // The check covers the side the panel shows, and the same side is used for the issue
        // record and for the page.
        const output::Sides side = output::showsBack(Panel) ? output::Sides::Back : output::Sides::Front;
        const QStringList problems = problemLines(checkBeforePrinting(Layout, selectedCharset(),
                                                                      output::printerDpi(Panel), {&card, 1}, side,
                                                                      photosToPrint(), code_, artwork_));
        if (!problems.isEmpty()
            && platform_.dialogs.ask(this, problems.join(QLatin1Char('\n'))
                                               + QStringLiteral("\n\nДа се отпечата ли картата?"))
                != Dialogs::Answer::Yes)
            return;
    }
    int copies = 1;
    // The dialog may switch to another printer; from here on, chosen is the profile in use.
    const std::optional<layout::PrinterProfile> chosen = printDialog(copies, profile, false);
    if (!chosen)
        return;
    // issueCards may remove this single card as a reprint. In that case it returns false, so
    // card.front() below always has an element.
    std::vector<output::RowCard> card {{Panel.CardRow, cardTexts()}};
    std::optional<IssuedCards> issued;
    // Setup mode prints no record card, so nothing is written to the register.
    if (!Panel.SetupMode) {
        IssueDetails details;
        details.sides = output::showsBack(Panel) ? output::Sides::Back : output::Sides::Front;
        details.copies = copies;
        if (!issueCards(card, details, issued))
            return;
    }
    std::unique_ptr<PrintJob> job = platform_.printers.beginJob(QString::fromLatin1(PrintJobTitle), copies);
    // The page prints the front or the back, following what the panel shows, and uses the
    // resolution taken from the panel.
    CardPrintRequest request {Layout, selectedCharset(), Panel.SetupMode, *chosen, output::printerDpi(Panel),
                              {output::PrintPage {card.front().texts, output::showsBack(Panel)}}};
    addPhotosAndCode(request);
    request.artwork = artwork_;
    reportOutcome(printJob(*job, request, issued));
    // Only a print that went through the register refreshes the panel's history and the preview
    // under it.
    if (issued) {
        showIssueHistory();
        ImageView();
    }
}

// ---------------------------------------------------------------------------------
// Many cards

std::vector<int> TForm1::selectedRows() const
{
    // View rows are mapped to grid rows, and any row past the numbered ones is dropped. Sorting
    // makes cards print in list order, whatever order they were selected in.
    std::vector<int> rows;
    for (const QModelIndex& index : StringGrid1->selectionModel()->selectedRows())
        if (const int row = StringGrid1->gridRowAt(index.row()); row <= grid_.numberedRows())
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TForm1::PrintSelectedClick() { printRows(selectedRows()); }

void TForm1::PrintAllClick()
{
    // Every numbered row, from 1 up. For three rows this gives {1,2,3}; printRows then drops blank
    // lines.
    std::vector<int> rows(static_cast<std::size_t>(grid_.numberedRows()));
    std::iota(rows.begin(), rows.end(), 1);
    printRows(rows);
}

// Drops non-card rows and runs the batch dialog with a background check. It then sets up the final
// printer, registers the cards and prints them with a progress window that can cancel.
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
    // Only both sides printed card by card make a two-sided job; every other choice is set up as
    // one-sided.
    const auto twoSided = [](const BatchChoice& c) {
        return c.sides == output::Sides::Both && c.order == output::SideOrder::CardByCard;
    };
    // The cards as the list holds them now, for the check in the background; the back
    // text, one for all, is the dialog's.
    auto cards = std::make_shared<std::vector<output::RowCard>>();
    cards->reserve(rows.size());
    for (const int row : rows)
        cards->push_back({row, rowTexts(row, {})});
    // The check's callback sets up whichever printer the dialog is showing and reports that
    // printer's resolution. It captures this frame by reference, which is why stop is called right
    // after the dialog on every path.
    BatchCheck check({Layout, selectedCharset(), photosToPrint(), cards, [&](const BatchChoice& c) {
                          setUpPrinter(c.printer, twoSided(c));
                          const QPoint dpi = platform_.printers.resolution();
                          return output::Dpi {dpi.x(), dpi.y()};
                      }, code_, artwork_});

    BatchChoice initial;
    initial.backText = ed_back->text();
    initial.printer = CBprinter->currentIndex();
    const std::optional<BatchChoice> choice = platform_.dialogs.batchPrint(this, initial, platform_.printers.names(), check);
    check.stop(); // printed without it, when the operator would not wait
    if (!choice)
        return;

    // The check may have set up other printers while the operator was choosing, so the chosen
    // printer is set up again here.
    const layout::PrinterProfile profile = setUpPrinter(choice->printer, twoSided(*choice));
    int copies = choice->copies;
    const std::optional<layout::PrinterProfile> chosen = printDialog(copies, profile, twoSided(*choice));
    if (!chosen)
        return;

    IssueDetails details;
    details.sides = choice->sides;
    details.copies = copies;
    std::optional<IssuedCards> issued;
    // issueCards may drop reprints from *cards. The texts below are built afterwards, so only the
    // kept cards are printed.
    if (!issueCards(*cards, details, issued))
        return;

    std::vector<output::CardTexts> texts;
    texts.reserve(cards->size());
    // Converted once and set on every card as its back.
    const std::string back = toCp1251(choice->backText);
    for (const output::RowCard& card : *cards) {
        texts.push_back(card.texts);
        texts.back().back = back;
    }
    // Unlike the one-card print, the resolution is read from the printer that is now set up.
    const QPoint dpi = platform_.printers.resolution();
    CardPrintRequest request {Layout, selectedCharset(), false, *chosen, {dpi.x(), dpi.y()},
                              output::printPages(texts, choice->sides, choice->order)};
    addPhotosAndCode(request);
    request.artwork = artwork_;

    std::unique_ptr<PrintJob> job = platform_.printers.beginJob(QString::fromLatin1(PrintJobTitle), copies);
    std::unique_ptr<ProgressWindow> progress
        = platform_.dialogs.progress(this, QStringLiteral("Печат на %1 карти").arg(cards->size()));
    const PrintOutcome outcome = printJob(
        *job, request, issued,
        [&](std::size_t done, std::size_t total) {
            progress->setProgress(static_cast<int>(done), static_cast<int>(total));
        },
        [&] { return progress->cancelled(); });
    // The progress window is closed before reportOutcome, whose message boxes would otherwise open
    // behind it.
    progress.reset();
    reportOutcome(outcome);
    if (!outcome.cancelled)
        showStatus(QStringLiteral("Отпечатани: %1 карти, %2 страници").arg(cards->size()).arg(request.pages.size()));
}

// ---------------------------------------------------------------------------------
// Printer profiles

void TForm1::BprofileClick()
{
    // Edits the profile of the printer chosen in the combo and stores it under that printer's
    // name. Cancelling the dialog leaves profiles_ unchanged.
    platform_.printers.select(CBprinter->currentIndex());
    const QString printer = platform_.printers.currentName();
    const std::string key = printer.toStdString();
    std::optional<layout::PrinterProfile> edited = layout::profileOf(profiles_, key);
    // A paper the card cannot lie on is refused, and the dialog opens again with the edits.
    while ((edited = platform_.dialogs.printerProfile(
                this, printer, *edited,
                [this](const layout::PrinterProfile& profile) { guarded([&] { printCalibration(profile); }); }))) {
        // A profile is stored only when the card of the layout's size fits on its paper; otherwise
        // the problem is shown and the loop opens the dialog again.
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
    // Setup runs both before the dialog, so it opens on the profile's page, and after it, because
    // the dialog sets its own page.
    platform_.printers.setUp(profile, twoSided);
    const std::optional<int> copies = platform_.printers.printDialog(this, 1);
    if (!copies)
        return;
    platform_.printers.setUp(profile, twoSided); // the dialog set a page of its own
    std::unique_ptr<PrintJob> job = platform_.printers.beginJob(QString::fromLatin1(PrintJobTitle), *copies);
    const QPoint dpi = platform_.printers.resolution();
    // The calibration card always asks for both sides, so the front's and the back's corrections
    // can be compared.
    reportOutcome(printCalibrationCard(*job, Layout, selectedCharset(), profile, {dpi.x(), dpi.y()}, output::Sides::Both));
}
