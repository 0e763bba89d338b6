// Record files, the workbook import, the list grid and the editor page's view of the
// record text.
#include "TForm1.h"

#include "ListGridView.h"
#include "RecordTextEdit.h"
#include "LocaleCellText.h"
#include "QtText.h"

#include "CardRows.h"
#include "IssuedPrinting.h"
#include "RegisterMarks.h"
#include "RowProblems.h"
#include "ListSearch.h"
#include "Files.h"
#include "WorkbookImport.h"
#include "WorkbookServers.h"

#include <QAction>
#include <QCollator>
#include <QCoreApplication>
#include <QDate>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QLineEdit>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <numeric>
#include <filesystem>

void TForm1::BopenClick()
{
    if (importing_)
        return;
    const auto chosen
        = platform_.dialogs.openFile(this, {QString::fromUtf8(records::OpenDialogFilter), lastFolder()});
    if (chosen)
        openChosenFile(*chosen);
}

void TForm1::openFile(const QString& path)
{
    guarded([&] {
        if (!importing_)
            openChosenFile(path);
    });
}

void TForm1::openChosenFile(const QString& path)
{
    const std::string file = localPath(path);

    if (records::isWorkbookPath(file)) {
        importWorkbookFile(path);
        return;
    }

    if (!mayDropUnsavedWork())
        return;
    records::LoadedRecordFile loaded = records::openRecordFile(file);
    replaceRecordText(std::move(loaded.text));
    // A list converted from UTF-8 or UTF-16 is not a change: the file on disk is as it
    // was, and "Запази" would write it in Windows-1251.
    setUnsaved(Unsaved::Nothing);
    setShownFile(path);
    currentFile_ = path;
    currentFileConverted_ = loaded.encoding.converted();
    rememberFolderOf(path);
    Panel2->hide(); // its row may no longer hold the record it showed
    RecordFile = path;
    passSource_.reset();
    importedIntoList_.clear();
    LoadSG();
    readIssueMarks();
    Bstart->setEnabled(true);
    if (const std::string converted = records::conversionMessage(loaded.encoding); !converted.empty())
        platform_.dialogs.message(this, Dialogs::Icon::Information, QString::fromStdString(converted));
}

TForm1::ImportedWorkbook TForm1::importedWorkbook(const QString& path)
{
    const QFileInfo info(path);
    return {info.canonicalFilePath(), info.size(), info.lastModified()};
}

void TForm1::importWorkbookFile(const QString& path)
{
    // The import adds its rows after the list's: nothing is lost, nothing to ask, but
    // the same workbook twice doubles the list.
    const ImportedWorkbook workbook = importedWorkbook(path);
    if (std::find(importedIntoList_.begin(), importedIntoList_.end(), workbook) != importedIntoList_.end()
        && platform_.dialogs.ask(this,
                                 QStringLiteral("Работната книга %1 вече е добавена в списъка.\n"
                                                "Да бъдат ли редовете ѝ добавени още веднъж?")
                                     .arg(QFileInfo(path).fileName()),
                                 Dialogs::Buttons::YesNo, Dialogs::Answer::No)
            != Dialogs::Answer::Yes)
        return;

    const std::size_t firstImported = recordText().count();
    PanelProc->move(312, 94);
    PanelProc->show();
    importSuccess_.clear();
    if (!ImportXLS(path)) {
        // The rows read before the failure stay; the record file is not written.
        setUnsaved(Unsaved::Changes);
        LoadSG();
        return;
    }
    importedIntoList_.push_back(workbook);
    rememberFolderOf(path);
    // In no file until the record file is written: a failed write leaves them marked.
    setUnsaved(Unsaved::Changes);
    LoadSG();
    readIssueMarks();
    const std::size_t imported = recordText_.count() - firstImported;
    QStringList message {importSuccess_,
                         imported == 1 ? QStringLiteral("1 ред е добавен в списъка.")
                                       : QStringLiteral("%1 реда са добавени в списъка.").arg(imported)};
    const bool heading = records::startsWithHeadingRow(recordText_, firstImported);
    if (heading) {
        const std::string_view line = recordText_.line(firstImported);
        message << QStringLiteral("Ред %1 прилича на ред със заглавия на колоните (\"%2\"), а не на служител: "
                                  "ако остане, ще бъде отпечатан като карта.")
                       .arg(firstImported + 1)
                       .arg(fromCp1251(std::string(line.substr(0, line.find(';')))));
    }

    const QString csvPath = QString::fromStdString(records::csvPathFor(path.toStdString()));
    Bstart->setEnabled(true);
    if (replaceDifferentFile(csvPath, recordText().toBytes())) {
        records::saveRecordFile(localPath(csvPath), recordText());
        setUnsaved(Unsaved::Nothing);
        setShownFile(csvPath);
        currentFile_ = csvPath;
        currentFileConverted_ = false;
        RecordFile = csvPath;
        passSource_.reset();
        message << QStringLiteral("Списъкът е записан във файла %1.").arg(csvPath);
    } else {
        // The rows stay in the list, to be saved elsewhere; closing asks about them, and
        // "Старт" works on the list as it stands now.
        setShownFile(path);
        currentFile_.clear();
        RecordFile.clear();
        passSource_ = recordText_;
        message << QStringLiteral("Файлът %1 не е заменен: запишете списъка със \"Запази\".").arg(csvPath);
    }
    if (!heading) {
        platform_.dialogs.message(this, Dialogs::Icon::Information, message.join(QLatin1Char('\n')));
        return;
    }
    if (platform_.dialogs.offer(this, Dialogs::Icon::Information, message.join(QLatin1Char('\n')),
                                QStringLiteral("Изтрий реда със заглавията")))
        deleteRecordLine(firstImported);
}

void TForm1::deleteRecordLine(std::size_t line)
{
    // An edit on the editor page, so that its undo puts the line back.
    if (memoStale_)
        fillMemo();
    const records::EditedText& text = Memo1->editedText();
    if (line + 1 >= text.lineCount())
        return; // no line break after it: no whole line to take
    Memo1->setCaret({line, 0});
    Memo1->setCaret({line + 1, 0}, true);
    Memo1->insertPlainText({});
    Panel2->hide(); // its row may no longer hold the record it showed
    LoadSG(); // takes the edit into the record text
    readIssueMarks();
}

bool TForm1::mayDropUnsavedWork()
{
    recordText(); // what was typed on the editor page counts
    return !unsavedWork()
        || platform_.dialogs.ask(this,
                                 QStringLiteral("Списъкът има промени, които не са записани. "
                                                "Да бъдат ли изоставени?"),
                                 Dialogs::Buttons::YesNo, Dialogs::Answer::No)
        == Dialogs::Answer::Yes;
}

// The window's side of a workbook import: the progress panel, the messages and the
// record text.
class WindowImportHooks : public records::ImportHooks {
public:
    explicit WindowImportHooks(TForm1& form) : form_(form) {}

    void showProgressPanel(std::string_view waitText) override
    {
        // The wait text breaks its line with a lone CR.
        form_.Label15->setText(QString::fromUtf8(waitText.data(), static_cast<qsizetype>(waitText.size()))
                                   .replace(QLatin1Char('\r'), QLatin1Char('\n')));
        form_.Label15->adjustSize();
        form_.Gauge1->setMaximum(100);
        form_.PanelProc->show();
        form_.PanelProc->raise();
    }
    void setGauge(int progress) override { form_.Gauge1->setValue(progress); }
    void processMessages() override { QCoreApplication::processEvents(); }
    void appendRecordLine(const std::string& line) override
    {
        form_.recordTextToChange().appendLine(line);
        form_.memoStale_ = true; // the memo is filled once, when the import ends
    }
    void showSuccessMessage(std::string_view text) override
    {
        // Said once the rows are in the list and their record file is written, or not.
        form_.importSuccess_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    void showFailureMessage(std::string_view text) override
    {
        form_.platform_.dialogs.message(&form_, Dialogs::Icon::Error, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void hideProgressPanel() override { form_.PanelProc->hide(); }

private:
    TForm1& form_;
};

bool TForm1::ImportXLS(const QString& path)
{
    // While the import lets the window handle its messages, nothing may change the
    // record text: the open, the pass, the editor's Ok and typing are held off.
    importing_ = true;
    Memo1->setReadOnly(true);
    auto finish = [this] {
        importing_ = false;
        Memo1->setReadOnly(false);
    };
    bool imported = false;
    try {
        WindowImportHooks hooks(*this);
        const LocaleCellText locale;
        imported = records::importWorkbook(std::filesystem::path(path.toStdU16String()),
                                           records::startWorkbookServer, locale, hooks);
    } catch (...) {
        finish();
        recordTextChanged(); // the rows appended before the error
        throw;
    }
    finish();
    recordTextChanged();
    return imported;
}

bool TForm1::replaceDifferentFile(const QString& path, const std::string& bytes)
{
    const std::string file = localPath(path);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    try {
        if (base::readFileBytes(file) == bytes)
            return true;
    } catch (const std::exception&) {
        // Unreadable: it differs as far as anyone can tell.
    }
    return platform_.dialogs.ask(this,
                                 QStringLiteral("Файлът %1 вече съществува и съдържа други данни.\n"
                                                "Да бъде ли заменен?")
                                     .arg(path),
                                 Dialogs::Buttons::YesNo, Dialogs::Answer::No)
        == Dialogs::Answer::Yes;
}

void TForm1::BsaveClick() { saveRecords(); }

bool TForm1::saveRecords()
{
    const auto chosen = platform_.dialogs.saveFile(
        this, {QStringLiteral("CSV files  (*.csv)"), QStringLiteral("csv"), currentFile_, lastFolder()});
    if (!chosen)
        return false;
    writeRecordsTo(*chosen);
    return true;
}

void TForm1::saveToCurrentFile()
{
    if (currentFile_.isEmpty() || currentFileConverted_)
        saveRecords();
    else
        writeRecordsTo(currentFile_);
}

void TForm1::writeRecordsTo(const QString& path)
{
    records::saveRecordFile(localPath(path), recordText());
    setUnsaved(Unsaved::Nothing);
    setShownFile(path);
    currentFile_ = path;
    currentFileConverted_ = false;
    rememberFolderOf(path);
    showStatus(QStringLiteral("Записано: %1").arg(QFileInfo(path).fileName()));
}

void TForm1::PageControl1Change(int index)
{
    if (index == 1)
        LoadSG(); // reads the record text, and with it what was typed on the editor page
    else if (index == 0 && memoStale_)
        fillMemo();
}

void TForm1::LoadSG()
{
    const records::RecordText& text = recordText();
    grid_.LoadSG(text);
    blankRows_ = 0;
    for (std::size_t i = 0; i < text.count(); ++i)
        blankRows_ += records::isBlankRecord(text.line(i)) ? 1 : 0;
    gridModel_->gridChanged();
    fitRowNumbers();
    if (static_cast<RowFilter>(FilterBox->currentIndex()) == RowFilter::Problems)
        checkRowProblems();
    if (choosingRows())
        chooseShownRows();
    else
        showRecordCount();
}

void TForm1::fitRowNumbers()
{
    QHeaderView* rows = StringGrid1->verticalHeader();
    const int margin = rows->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, rows);
    const int largest = rows->fontMetrics().horizontalAdvance(QString::number(grid_.numberedRows()));
    rows->setFixedWidth(std::max(32, largest + 2 * margin + 2));
}

bool TForm1::isCardRow(int row) const
{
    if (row < 1 || row > grid_.numberedRows())
        return false;
    std::string line;
    for (int c = 1; c <= records::ListGrid::FieldColumns; ++c)
        line += grid_.cell(c, row) + ';';
    return !records::isBlankRecord(line);
}

// ---------------------------------------------------------------------------------
// What the window tells about the list: its title and the status line

void TForm1::setUnsaved(Unsaved unsaved)
{
    unsaved_ = unsaved;
    setWindowModified(unsaved != Unsaved::Nothing);
}

void TForm1::setShownFile(const QString& path)
{
    setWindowFilePath(path);
    // The title always holds the place of the unsaved mark.
    setWindowTitle(path.isEmpty() ? QStringLiteral("Morvel[*]")
                                  : QStringLiteral("%1[*] — Morvel").arg(QFileInfo(path).fileName()));
}

bool TForm1::isRecordRow(int row) const
{
    return row >= 1 && row <= static_cast<int>(recordText_.count()) && row <= grid_.numberedRows()
        && !records::isBlankRecord(recordText_.line(static_cast<std::size_t>(row - 1)));
}

int TForm1::selectedRecordCount() const
{
    int count = 0;
    for (const auto& [first, last] : StringGrid1->selectedViewRows())
        for (int viewRow = first; viewRow <= last; ++viewRow)
            count += isRecordRow(StringGrid1->gridRowAt(viewRow)) ? 1 : 0;
    return count;
}

void TForm1::showRecordCount()
{
    const int count = grid_.numberedRows() - blankRows_;
    QString text;
    if (!gridModel_->showsAllRows() && choosingRows() && (!SearchEdit->text().isEmpty() || FilterBox->currentIndex() > 0)) {
        // Blank lines are no records, here as in the count of the whole list.
        int shown = 0;
        for (const int row : gridModel_->shownGridRows())
            shown += isRecordRow(row) ? 1 : 0;
        text = QStringLiteral("%1 от %2 записа").arg(shown).arg(count);
    } else {
        text = count == 1 ? QStringLiteral("1 запис") : QStringLiteral("%1 записа").arg(count);
        if (blankRows_ > 0) // shown in the list, never printed
            text += blankRows_ == 1 ? QStringLiteral(" и 1 празен ред") : QStringLiteral(" и %1 празни реда").arg(blankRows_);
    }
    // Many rows chosen for a batch: how many records they hold.
    if (const int selected = selectedRecordCount(); selected > 1)
        text += QStringLiteral(", избрани %1").arg(selected);
    StatusLine->setText(text);
}

void TForm1::showStatus(const QString& text)
{
    StatusLine->setText(text);
    statusTimer_.start();
}

QString TForm1::lastFolder() const
{
    return QFile::decodeName(options_.get(layout::LastFolderOption).c_str());
}

void TForm1::rememberFolderOf(const QString& path)
{
    options_.set(layout::LastFolderOption, localPath(QFileInfo(path).absolutePath()));
}

QString TForm1::gridCell(int column, int row) const { return fromCp1251(grid_.cell(column, row)); }

// ---------------------------------------------------------------------------------
// The editor page: a view of the record text

const records::RecordText& TForm1::recordText()
{
    takeEditorTyping();
    return recordText_;
}

records::RecordText& TForm1::recordTextToChange()
{
    takeEditorTyping();
    return recordText_;
}

void TForm1::replaceRecordText(records::RecordText text)
{
    recordText_ = std::move(text); // what was typed goes with the rest
    recordTextChanged();
}

void TForm1::takeEditorTyping()
{
    if (!Memo1->isTyped())
        return;
    recordText_ = Memo1->takeRecordText();
    setUnsaved(Unsaved::Changes);
}

void TForm1::recordTextChanged()
{
    // What was typed was taken in, or is replaced with the rest.
    memoStale_ = true;
    if (PageControl1->currentIndex() == 0)
        fillMemo();
    else
        Memo1->setRecordText({}); // lets the old text's bytes go
}

void TForm1::fillMemo()
{
    // The memo reads the record text's bytes; it copies none of them.
    Memo1->setRecordText(recordText_);
    memoStale_ = false;
}

// ---------------------------------------------------------------------------------
// The popup menu

void TForm1::StringGrid1ContextPopup(QPoint pos, QPoint globalPos)
{
    // A right click on a record cell makes its row current. Inside the selection it keeps
    // the selection, for the popup's "Разпечатай избраните…"; outside, it selects the row
    // as a left click would.
    const QModelIndex index = StringGrid1->indexAt(pos);
    if (pos != QPoint(-1, -1) && index.isValid())
        StringGrid1->setCurrentGridRow(StringGrid1->gridRowAt(index.row()),
                                       !StringGrid1->selectionModel()->isRowSelected(index.row()));
    PrintShown->setVisible(!SearchEdit->text().isEmpty() || FilterBox->currentIndex() > 0);
    SortBySurname->setVisible(false);
    PopupMenu1->popup(globalPos);
}

void TForm1::Print1Click() { StringGrid1DblClick(); }


// ---------------------------------------------------------------------------------
// Finding people: the search field, the filter and sorting by a column

bool TForm1::choosingRows() const
{
    return !SearchEdit->text().isEmpty() || FilterBox->currentIndex() > 0 || sortColumn_ > 0;
}

void TForm1::chooseShownRows()
{
    // The current row stays current, selected and in sight while it is shown: the person
    // found is still there when the search is emptied.
    if (!choosingRows()) {
        StringGrid1->showRows(std::nullopt);
    } else {
        std::vector<int> rows = records::matchingRows(recordText_, records::ListSearch(toCp1251(SearchEdit->text())));
        std::erase_if(rows, [this](int row) { return !rowPasses(row); });
        if (sortColumn_ > 0)
            rows = sortedRows(std::move(rows));
        StringGrid1->showRows(std::move(rows));
    }
    showRecordCount();
}

std::vector<int> TForm1::sortedRows(std::vector<int> rows) const
{
    if (sortColumn_ == ListGridModel::IssuedColumn + 1) {
        // The day of the last card printed.
        std::vector<qint64> keys;
        keys.reserve(rows.size());
        for (const int row : rows)
            keys.push_back(static_cast<std::size_t>(row - 1) < marks_.size() ? marks_[row - 1].lastDay : 0);
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return sortDescending_ ? keys[b] < keys[a] : keys[a] < keys[b]; });
        std::vector<int> sorted;
        for (const std::size_t i : order)
            sorted.push_back(rows[i]);
        return sorted;
    }
    std::vector<std::string_view> values;
    values.reserve(rows.size());
    for (const int row : rows)
        values.push_back(records::recordField(recordText_.line(static_cast<std::size_t>(row - 1)), sortColumn_));
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Equal values keep their list order, whichever way the column sorts.
    const auto sortBy = [&](const auto& keys) {
        if (sortDescending_)
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
        else
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    };
    // Dates as the import writes them: the desk's short date, or dd.mm.yyyy.
    const std::optional<records::DateForm> localDates
        = records::DateForm::fromFormat(toCp1251(importDateFormat(QLocale::system())));
    const records::DateForm* dateForm = localDates ? &*localDates : nullptr;
    // Cyrillic in the alphabet's order (not the code page's, which puts ё before а),
    // and numbers inside a text by their value: К-999 before К-1001.
    QCollator collator(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto textKey = [&collator](std::string_view value) { return collator.sortKey(fromCp1251(std::string(value))); };
    if (sortsBySurname()) {
        // Equal surnames by the whole name.
        std::vector<std::pair<QCollatorSortKey, QCollatorSortKey>> keys;
        keys.reserve(values.size());
        for (const std::string_view value : values)
            keys.emplace_back(textKey(records::surname(value)), textKey(value));
        sortBy(keys);
    } else if (records::sortsByDate(values, dateForm)) {
        std::vector<int> keys;
        keys.reserve(values.size());
        for (const std::string_view value : values)
            keys.push_back(records::dateKey(value, dateForm).value_or(0));
        sortBy(keys);
    } else {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(values.size());
        for (const std::string_view value : values)
            keys.push_back(textKey(value));
        sortBy(keys);
    }
    std::vector<int> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order)
        sorted.push_back(rows[i]);
    return sorted;
}

bool TForm1::sortsBySurname() const { return sortBySurname_ && sortColumn_ == NameColumn; }

void TForm1::sortByColumn(int column)
{
    if (column != sortColumn_) {
        sortDescending_ = false;
        sortBySurname_ = false;
    } else if (column == NameColumn) {
        // The name's clicks: by first name, by surname, then both the other way.
        sortBySurname_ = !sortBySurname_;
        sortDescending_ = sortDescending_ != !sortBySurname_;
    } else {
        sortDescending_ = !sortDescending_;
    }
    sortColumn_ = column;
    showSorting();
}

void TForm1::sortBySurnameClick()
{
    sortBySurname_ = SortBySurname->isChecked();
    sortDescending_ = false;
    sortColumn_ = NameColumn;
    showSorting();
}

void TForm1::showSorting()
{
    QHeaderView* header = StringGrid1->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sortColumn_ - 1, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The name's header says which of its words the list is sorted by.
    const QString byName = sortColumn_ != NameColumn ? QString()
        : sortsBySurname()                          ? QStringLiteral("Подредени по фамилия")
                                                    : QStringLiteral("Подредени по първото име");
    gridModel_->setHeaderNote(NameColumn - 1, byName);
    chooseShownRows();
    if (!byName.isEmpty())
        showStatus(byName);
}

void TForm1::StringGrid1HeaderPopup(int column, QPoint globalPos)
{
    // The name's header offers its second order too.
    SortBySurname->setVisible(column == NameColumn - 1);
    SortBySurname->setChecked(sortsBySurname());
    PrintShown->setVisible(!SearchEdit->text().isEmpty() || FilterBox->currentIndex() > 0);
    PopupMenu1->popup(globalPos);
}

void TForm1::focusSearch()
{
    PageControl1->setCurrentIndex(1);
    SearchEdit->setFocus(Qt::ShortcutFocusReason);
    SearchEdit->selectAll();
}

void TForm1::PrintShownClick()
{
    // In list order, as the other batches print.
    std::vector<int> rows = gridModel_->shownGridRows();
    std::sort(rows.begin(), rows.end());
    printRows(rows);
}

void TForm1::printCurrentCard()
{
    if (PageControl1->currentIndex() != 1)
        return;
    StringGrid1DblClick();
    if (Panel1->isVisible() && !Panel.SetupMode)
        BprintClick();
}

bool TForm1::rowPasses(int row) const
{
    const auto at = static_cast<std::size_t>(row - 1);
    switch (static_cast<RowFilter>(FilterBox->currentIndex())) {
    case RowFilter::All:
        return true;
    case RowFilter::Problems:
        // Until the check is done every row stays; its end chooses again.
        if (!rowProblems_->done())
            return true;
        return at < rowProblems_->notes().size() && !rowProblems_->notes()[at].empty();
    case RowFilter::Issued:
        return at < marks_.size() && marks_[at].issued;
    case RowFilter::NotIssued:
        return at < marks_.size() && !marks_[at].issued && !records::isBlankRecord(recordText_.line(at));
    case RowFilter::WithValidCard:
        return at < marks_.size() && marks_[at].hasValid;
    case RowFilter::WithoutValidCard:
        return at < marks_.size() && !marks_[at].hasValid && !records::isBlankRecord(recordText_.line(at));
    case RowFilter::Expiring:
        // Renewal: the newest card valid still, and its last day by the day asked.
        return at < marks_.size() && marks_[at].newestState() == issuing::CardState::Valid
            && marks_[at].validUntil > 0 && marks_[at].validUntil <= expiringBy_;
    }
    return true;
}

TForm1::RowFilter TForm1::rowFilter() const { return static_cast<RowFilter>(FilterBox->currentIndex()); }

void TForm1::filterChosen()
{
    if (rowFilter() != RowFilter::Expiring)
        return;
    const QString initial = QDate::currentDate().addMonths(1).toString(QStringLiteral("dd.MM.yyyy"));
    for (QString asked = initial;;) {
        const std::optional<QString> answer = platform_.dialogs.askText(
            this, QStringLiteral("Карти, които изтичат до (дд.мм.гггг):"), asked);
        if (!answer) {
            QSignalBlocker quiet(FilterBox);
            FilterBox->setCurrentIndex(static_cast<int>(RowFilter::All));
            return;
        }
        const QDate day = QDate::fromString(answer->trimmed(), QStringLiteral("d.M.yyyy"));
        if (day.isValid()) {
            expiringBy_ = day.toJulianDay();
            FilterBox->setItemText(static_cast<int>(RowFilter::Expiring),
                                   QStringLiteral("Изтичат до %1").arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
            return;
        }
        asked = *answer;
    }
}

void TForm1::checkRowProblems()
{
    rowProblems_->stop();
    gridModel_->setRowNotes({});
    if (static_cast<RowFilter>(FilterBox->currentIndex()) != RowFilter::Problems)
        return;
    RowProblems::Inputs inputs;
    inputs.layout = Layout;
    inputs.charset = selectedCharset();
    // At the resolution of the printer chosen in the card's panel.
    if (CBprinter->currentIndex() >= 0)
        setUpPrinter(CBprinter->currentIndex(), false);
    const QPoint dpi = platform_.printers.resolution();
    inputs.dpi = output::Dpi {dpi.x(), dpi.y()};
    inputs.photoFolder = photosToPrint();
    inputs.code = code_;
    inputs.shrink = artwork_.shrink;
    for (int row = 1; row <= grid_.numberedRows(); ++row)
        if (isCardRow(row))
            inputs.cards.push_back({row, rowTexts(row, {})});
    StatusLine->setText(QStringLiteral("Проверка на редовете…"));
    rowProblems_->start(std::move(inputs));
}

void TForm1::readIssueMarks()
{
    marks_.clear();
    const std::optional<std::string> spec = registerSpec(options_, localPath(SettingsDir));
    registerOn_ = spec.has_value();
    if (auto* filters = qobject_cast<QStandardItemModel*>(FilterBox->model()))
        for (int filter = static_cast<int>(RowFilter::Issued); filter < FilterBox->count(); ++filter)
            filters->item(filter)->setEnabled(registerOn_);
    StringGrid1->setColumnHidden(ListGridModel::IssuedColumn, !registerOn_);
    if (registerOn_)
        registerMarks_->start(*spec, recordText_);
    else
        registerMarks_->stop();
    gridModel_->setMarks(&marks_);
    if (readsMarks(rowFilter()))
        chooseShownRows();
}

void TForm1::issueMarksRead(std::vector<RowMark> marks, const QString& failure)
{
    marks_ = std::move(marks);
    if (!failure.isEmpty()) {
        // The list stays open; the column stays empty.
        const QString why = QStringLiteral("Регистърът не може да бъде прочетен: %1").arg(failure);
        if (why != registerProblem_)
            showStatus(why);
        registerProblem_ = why;
    } else {
        registerProblem_.clear();
    }
    gridModel_->setMarks(&marks_);
    if (readsMarks(rowFilter()) || sortColumn_ == ListGridModel::IssuedColumn + 1)
        chooseShownRows();
}
