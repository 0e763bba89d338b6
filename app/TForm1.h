#pragma once
// The program's one window: every control, the records, the card layout and the state
// of its panels. Each operation is one of its handlers.
#include "Platform.h"

#include "CardArtwork.h"
#include "CardBackground.h"
#include "CardDrawing.h"
#include "CardPhoto.h"
#include "CardPrinting.h"
#include "IssuedPrinting.h"
#include "CodeSettings.h"
#include "CardLayout.h"
#include "LayoutPanel.h"
#include "ListGrid.h"
#include "NamePass.h"
#include "RecordText.h"
#include "OptionsFile.h"
#include "SettingsFolder.h"
#include "StandardFolders.h"
#include "Widgets.h"

#include <QDateTime>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class ListGridModel;
struct RowMark;
class ListGridView;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class RecordTextEdit;
class RowProblems;
class RegisterMarks;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QTabWidget;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The settings files are read from and written to `settingsFolders` (by default
    // beside the executable, or the user's settings folder).
    explicit TForm1(Platform platform, layout::SettingsFolders settingsFolders = standardSettingsFolders(),
                    QWidget* parent = nullptr);
    // The settings files in `appDir` alone.
    TForm1(Platform platform, QString appDir, QWidget* parent = nullptr);
    ~TForm1() override;

    // --- Controls of the window, in creation order ---
    QPushButton* Bopen;
    QPushButton* Bsave;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    RecordTextEdit* Memo1;
    QWidget* TabSheet2;
    ListGridView* StringGrid1;
    DraggablePanel* Panel1;
    QScrollArea* PreviewArea; // holds Image1, scrolling when the card is larger than the screen
    CardImage* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QPushButton* Bprint;
    QComboBox* CBfilds;
    QPushButton* Bup;
    QPushButton* Bleft;
    QPushButton* Bdown;
    QPushButton* Bright;
    QLineEdit* Ex;
    QLineEdit* Ey;
    QPushButton* Bclose;
    QLineEdit* Efs;
    QComboBox* CBcharset;
    QComboBox* CBprinter;
    QPushButton* Bprofile; // the selected printer's profile
    QCheckBox* CheckPhotos; // "Печат на снимката"
    QPushButton* Bphotos;   // chooses the photo folder ("Папка със снимки")
    QLabel* LabelPhotos;    // the photo folder's name, beside its button
    MouseReleaseCheckBox* CheckBox4;
    // Setup mode, under the card's sizes: the selected slot's text shrinks to fit its box,
    // the smallest size it shrinks to, and the shown side's background image.
    QCheckBox* CheckShrink;       // "Смали до побиране"
    QLineEdit* EshrinkMin;        // points, "6" or "6,5"
    QPushButton* Bbackground;     // chooses the shown side's background
    QPushButton* BclearBackground; // takes it away
    QLabel* LabelBackground;      // its file's name
    // Setup mode, under the artwork: the code on the card (selected in the field list as
    // "Код" to be moved and sized), its symbology, the fields it holds, and its side.
    QLabel* LabelCode;
    QComboBox* CBcode;          // "Без код", "QR Code", ... in the order of layout::Symbologies
    QLineEdit* EcodeField;      // a field number 1-5 or a pattern such as "{1}/{5}"
    QCheckBox* CheckCodeBack;   // "На гърба"
    QPushButton* Bback;
    QLineEdit* ed_back;
    QLabel* LabelWarning; // the long-text warnings, under the preview
    QLabel* LabelHistory; // the record's cards in the issuing register, under the warnings
    QGroupBox* GroupBox2;
    QLabel* Label12;
    QLabel* Label13;
    MillimetreEdit* edt_cardX;
    MillimetreEdit* edt_cardY;
    QGroupBox* GroupBox3;
    QLabel* Label3;
    QLabel* Label14;
    QPushButton* BwigthUp;
    QPushButton* BwigthDown;
    QLineEdit* Ew;
    QPushButton* BheightUp;
    QPushButton* BheightDown;
    QLineEdit* Eh;
    QPushButton* BfontUp;
    QPushButton* BfontDown;
    DraggablePanel* Panel2;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLineEdit* edt_SN;
    QLineEdit* edt_name;
    QLineEdit* edt_dl;
    QLineEdit* edt_sl;
    QLineEdit* edt_data;
    QPushButton* btn_ok;
    QPushButton* btn_can;
    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QPushButton* Bstart;
    QCheckBox* CheckBox3;
    QPushButton* Bset;
    QFrame* PanelProc;
    QProgressBar* Gauge1;
    QLabel* Label15;
    QMenu* PopupMenu1;
    QAction* Print1;
    QAction* Edit;
    QAction* PrintSelected; // "Разпечатай избраните…"
    QAction* PrintAll;      // "Разпечатай всички…"
    QAction* RegisterView;  // "Регистър…": the issuing register's window
    QAction* RegisterPerson; // "Картите на човека…": the window, of the current row's number
    QAction* Leavers;        // "Карти на хора извън списъка…"
    QTimer* Timer1;
    QLabel* StatusLine; // under the grid
    // Finding people in the list, in the status line's row: the search field and the
    // filter beside it.
    QLineEdit* SearchEdit; // "Търси…"
    QComboBox* FilterBox;
    // Its choices, in order.
    enum class RowFilter { All, Problems, Issued, NotIssued, WithValidCard, WithoutValidCard, Expiring };
    QAction* PrintShown; // "Разпечатай показаните…"
    QAction* SortBySurname; // "По фамилия", in the popup of the name's header

    // --- State ---
    QString AppDir;      // the folder of the executable
    QString SettingsDir; // the folder the settings were read from or last written to
    QString RecordFile;
    layout::CardLayout Layout;
    layout::PanelState Panel;
    // The code on the card, as Card.ini keeps it.
    const layout::CodeSettings& cardCode() const { return code_; }

    // --- Handlers ---
    void FormCreate();
    void BopenClick();
    // Opens a record file or workbook as "Отвори" does with the file chosen (the path
    // the program was started with); errors are shown in the error box.
    void openFile(const QString& path);
    // Appends the rows of a workbook's first sheet to the record text; false after a
    // failure, which it has reported.
    bool ImportXLS(const QString& path);
    void BsaveClick();
    // Ctrl+S: the list written to the file it is in at once; a list in no file of its
    // own (or read from another encoding) goes through the save dialog.
    void saveToCurrentFile();
    void PageControl1Change(int index);
    void LoadSG();
    void StringGrid1ContextPopup(QPoint pos, QPoint globalPos);
    void StringGrid1DblClick();
    void Print1Click();
    void BstartClick();

    // The record editor.
    void EditClick();
    void edt_SNChange();
    void btn_okClick();
    void btn_canClick();

    // The layout panel: preview, printing and the layout editor.
    void BsetClick();
    void ImageView();
    void BprintClick();
    void CBfildsSelect();
    void Image1MouseDown(QPoint pos);
    void BupClick(QPushButton* sender);
    void BupMouseDown(QPushButton* sender);
    void BupMouseUp();
    void Timer1Timer();
    void CheckBox4MouseUp();
    void BbackClick();
    void ed_backChange();
    void EfsChange();
    void edt_cardXChange();
    void CBprinterSelect(int index);

    // Printing many cards and printer profiles.
    void PrintSelectedClick();
    void PrintAllClick();
    // The rows the search and filter show, in the order shown.
    void PrintShownClick();
    // Ctrl+P: the current row's card, as a double click and then "Print".
    void printCurrentCard();
    // Ctrl+F: the cursor into the search field.
    void focusSearch();
    // The column of the full name (1 to 5).
    static constexpr int NameColumn = records::kSemicolonsBeforeName + 1;
    // A click on a column's header: sorted by it, again the other way. The name's
    // column sorts by first name, then by surname, then both the other way.
    void sortByColumn(int column);
    // "По фамилия" from the name header's popup: sorted by surname, or by first name
    // when it is taken off.
    void sortBySurnameClick();
    // The popup from a column's header (0 and on).
    void StringGrid1HeaderPopup(int column, QPoint globalPos);
    void RegisterViewClick();
    void RegisterPersonClick();
    // The valid cards of people not in the open list, revoked in one step when the
    // operator says so.
    void LeaversClick();
    // A new card for a number from the register's window: the list's row of that number
    // printed for `reason` without asking why.
    void printNewCard(const std::string& number, issuing::Reason reason);
    void BprofileClick();
    void BphotosClick();
    void CheckShrinkClick();
    void EshrinkMinChange();
    void BbackgroundClick();
    void BclearBackgroundClick();
    void CBcodeSelect();
    void EcodeFieldChange();
    void CheckCodeBackClick();
    void CheckPhotosClick();
    void BcloseClick();
    // The tick count of the auto-repeat of a held nudge button.
    int Timer1Tag = 0;

    // Whether a grid row holds a record to print: a numbered row that is no blank line.
    bool isCardRow(int row) const;

    // The record text, as it stands after any typing on the editor page.
    const records::RecordText& recordText();
    // A cell of the list grid as shown (Unicode).
    QString gridCell(int column, int row) const;
    const records::ListGrid& listGrid() const { return grid_; }
    // Whether the list holds anything no file has: what the title's mark shows and what
    // closing and opening ask about.
    bool unsavedWork() const { return unsaved_ != Unsaved::Nothing; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createWiring();
    // Runs a handler; an error it raises is shown in the error box and ends it there.
    bool guarded(const std::function<void()>& handler);
    // Runs a handler, guarded, on every emission of a signal (its arguments unused).
    template <typename Sender, typename Signal>
    void on(Sender* sender, Signal signal, void (TForm1::*handler)())
    {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    }
    // Writes the record text to a file the user chooses; false when cancelled.
    bool saveRecords();
    void writeRecordsTo(const QString& path);
    // Before the list is replaced: true when there is nothing unsaved, or the operator
    // gives it up.
    bool mayDropUnsavedWork();
    void openChosenFile(const QString& path);
    // Whether a file may be written with `bytes`: yes when it is missing or holds them
    // already, else the operator is asked.
    bool replaceDifferentFile(const QString& path, const std::string& bytes);
    // Writes the settings files where they belong; when that fails the operator says
    // whether to close without them. True to go on closing.
    bool saveSettingsOrCloseAnyway();

    // The record text is the one store of the records; the editor page's memo is a view
    // of it, filled when the page is shown. What was typed there goes back into the
    // record text at one point only, takeEditorTyping(): when the page is left, and
    // before any handler reads the records (through recordText()).
    void takeEditorTyping();
    // The record text for a handler that changes it; recordTextChanged() follows.
    records::RecordText& recordTextToChange();
    void replaceRecordText(records::RecordText text);
    // After a handler changed the record text: the memo shows the new text (at once when
    // the editor page is in front, else when it is next shown).
    void recordTextChanged();
    void fillMemo();
    friend class WindowImportHooks;
    // The record editor's edits in the order of the grid's columns 1 to 5.
    std::array<QLineEdit*, 5> recordEdits() const { return {edt_SN, edt_dl, edt_sl, edt_name, edt_data}; }

    void createLayoutPanelWiring();
    // The field list's list marks the selected slot and is scrolled to it.
    void markSelectedField();
    // `showCardSize`: the size edits show the card's size (not when they changed it).
    void openLayoutPanel(bool setupMode, bool showCardSize = true);
    // The texts of a grid row's card with `back` on its back; cardTexts() those of the
    // panel's row and back text edit.
    output::CardTexts rowTexts(int row, const std::string& back) const;
    output::CardTexts cardTexts() const;
    // A message of the preview, shown as a modal box.
    void previewMessage(const QString& text);
    // The long-text warnings of the last drawing, in the line under the preview.
    void showPreviewWarnings(const QStringList& warnings);
    int panelHeight_ = 0; // the panel's height without the warning line
    // A large card: the window grows to hold the layout panel, up to the screen, and the
    // preview scrolls beyond that.
    QPoint pageOrigin() const;
    QSize largestWindowSize() const;
    output::ImageSize panelRoom() const;
    void fitWindowToPanel();
    // The nudge buttons in the order the auto-repeat serves them, with their steps.
    struct NudgeButton {
        QPushButton* button;
        output::Nudge nudge;
        bool held = false;
    };
    std::array<NudgeButton, 10> nudgeButtons_ {};

    Platform platform_;
    layout::SettingsFolders settingsFolders_;
    records::RecordText recordText_;
    records::ListGrid grid_;
    ListGridModel* gridModel_ = nullptr;
    bool memoStale_ = false;  // the memo does not show the record text
    bool importing_ = false;  // an import runs: nothing may change the record text
    QString importSuccess_;   // the import's success message, shown with what became of its rows
    // A workbook imported into the list, known by its file, size and time.
    struct ImportedWorkbook {
        QString file;
        qint64 size;
        QDateTime modified;
        bool operator==(const ImportedWorkbook&) const = default;
    };
    std::vector<ImportedWorkbook> importedIntoList_; // since the list was last replaced
    static ImportedWorkbook importedWorkbook(const QString& path);
    // A workbook's import: its rows after the list's, its record file beside it.
    void importWorkbookFile(const QString& path);
    // Takes a record line (0 and on) with its line break out of the list, as one edit
    // of the editor page.
    void deleteRecordLine(std::size_t line);
    // What "Старт" reads when the list is in no record file of its own (an import whose
    // record file the operator kept): the list as the import left it.
    std::optional<records::RecordText> passSource_;
    // What the record text holds that no file has: nothing, the name pass's result
    // (made again from the file at any time), or changes: corrections, typing, imported
    // rows whose record file was not written. The name pass asks before it loses
    // changes; the window's title marks either.
    enum class Unsaved { Nothing, PassResult, Changes };
    Unsaved unsaved_ = Unsaved::Nothing;
    void setUnsaved(Unsaved unsaved);
    // The list the window's title names: the file last opened or saved.
    void setShownFile(const QString& path);
    // The status line under the grid: the number of records, or for a few seconds
    // what was just done.
    void showRecordCount();
    void showStatus(const QString& text);
    // Whether a grid row is a record of the list (a numbered row that is no blank line),
    // and how many of the selected rows are.
    bool isRecordRow(int row) const;
    int selectedRecordCount() const;
    int blankRows_ = 0; // numbered rows that are blank lines, at the last rebuild
    // The row number column as wide as the largest number.
    void fitRowNumbers();
    // Hides a panel; the keyboard goes back to the grid when it was on the panel.
    void hidePanel(QWidget* panel);
    layout::PrinterProfiles profiles_;          // Printers.ini, written with the other settings
    // The photo of the record the panel shows, read once when it opens for the record.
    PhotoLoad photo_;
    void loadRecordPhoto();
    // The photo folder's name beside its button, where the back text's edit is not:
    // the back has no photo.
    void showPhotoFolder();
    std::filesystem::path photoFolder() const; // empty: none chosen
    bool printPhotos() const;
    // The photo folder when photos are to be printed: for the check and the job.
    std::optional<std::filesystem::path> photosToPrint() const;
    // Asks a print job for the photos when they are to be printed.
    void addPhotosAndCode(CardPrintRequest& request) const;

    // Printing (TForm1Printing.cpp).
    int selectedCharset() const;
    // Whether a character set is selected; says "Invalid CharSet" when none is.
    bool charsetChosen();
    // Makes a printer current and sets its page up by its profile, which it returns.
    layout::PrinterProfile setUpPrinter(int index, bool twoSidedJob);
    // The system's print dialog, starting at `copies`; the profile of the printer it
    // leaves current, or nothing when cancelled.
    std::optional<layout::PrinterProfile> printDialog(int& copies, const layout::PrinterProfile& profile,
                                                      bool twoSidedJob);
    void reportOutcome(const PrintOutcome& outcome);
    // The panel's record's cards in the register, newest first, under the preview: read
    // in the background through the panel's one connection to the register.
    void showIssueHistory();
    struct PanelRegister; // the connection, used on registerWork_'s thread alone
    std::shared_ptr<PanelRegister> panelRegister_;
    QThreadPool registerWork_; // one thread: a question at a time
    int historyAsked_ = 0;     // the latest question; earlier answers are dropped
    // The register's window, of one number or (empty) of all.
    void openRegisterWindow(const std::string& number);
    // Why the next print is a reprint, told beforehand rather than asked.
    std::optional<issuing::Reason> reprintReasonGiven_;
    // The issuing register's part of a job to a printer: opens the register and asks
    // about cards it shows as issued (a batch may leave them out of `cards`). False when
    // the job is not to print: cancelled, or the register failed (said in the error box).
    // `issued` stays empty when the register is off.
    bool issueCards(std::vector<output::RowCard>& cards, IssueDetails details, std::optional<IssuedCards>& issued);
    // Prints the job, through the register when it has its part.
    PrintOutcome printJob(PrintJob& job, const CardPrintRequest& request, std::optional<IssuedCards>& issued,
                          const PrintProgress& progress = {}, const CancelCheck& cancelled = {});
    std::vector<int> selectedRows() const;

    // Which rows the grid shows (ListGridView): those the search text and the filter let
    // through, in list order or sorted by a column; chosen again whenever one of them or
    // the list changes.
    // The register's filters: those that read its marks.
    static bool readsMarks(RowFilter filter) { return filter >= RowFilter::Issued; }
    RowFilter rowFilter() const;
    qint64 expiringBy_ = 0; // "Изтичат до…": the last day asked for (Julian day)
    // Asks the day of "Изтичат до…" when it is chosen; nothing chosen keeps all rows.
    void filterChosen();
    void chooseShownRows();
    bool choosingRows() const;
    std::vector<int> sortedRows(std::vector<int> rows) const;
    int sortColumn_ = -1; // none: list order
    bool sortDescending_ = false;
    bool sortBySurname_ = false; // the name's column by its last word
    bool sortsBySurname() const;
    // The header's arrow and note, then the rows in the new order.
    void showSorting();
    bool rowPasses(int row) const;
    // The check before printing over the whole list, for the filter of rows with a
    // problem: started when the filter is chosen and when the list changes under it.
    RowProblems* rowProblems_ = nullptr;
    void checkRowProblems();
    // The issuing register's marks of the list's service numbers, by list number - 1:
    // read in the background when a list is loaded and after a print job. Empty without a
    // register, or when it cannot be opened (said once in the status line).
    std::vector<RowMark> marks_;
    bool registerOn_ = false;
    QString registerProblem_; // why the register could not be read, as last said
    void readIssueMarks(); // starts the reading
    RegisterMarks* registerMarks_ = nullptr;
    void issueMarksRead(std::vector<RowMark> marks, const QString& failure);

    void printRows(const std::vector<int>& rows);
    void printCalibration(const layout::PrinterProfile& profile);
    QTimer statusTimer_; // brings the record count back after a message
    layout::Options options_;   // Options.ini, written with the other settings
    // Card.ini as read, written with the other settings (its other keys as they were):
    // the code on the card in `code_`, for the preview, the print jobs and their check;
    // the artwork's part in `artwork_`, put back when it changes.
    layout::Options cardOptions_;
    layout::CodeSettings code_;
    layout::CardArtwork artwork_;
    void artworkChanged();
    // The shown side's background at the preview's size, read again only when its file
    // or the size changes; its warning said under the preview while it cannot be read.
    BackgroundLoad previewBackground_;
    std::string previewBackgroundKey_;
    const BackgroundLoad& previewBackground();
    void showArtworkControls();
    // The code's controls from code_, and code_ into the preview.
    void showCodeControls();
    void codeChanged();
    QString lastFolder() const; // where the file dialogs open
    void rememberFolderOf(const QString& path);
    QString currentFile_;     // the record file the list is in, which Ctrl+S writes; empty: none
    bool currentFileConverted_ = false; // read from UTF-8 or UTF-16: Ctrl+S asks where
    int editedRow_ = 0;       // the grid row the record editor was last opened for
    int editedMark_ = 0;      // 1 once one of its edits changed since it opened
};
