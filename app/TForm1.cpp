#include "TForm1.h"

#include "ListGridView.h"
#include "LocaleCellText.h"
#include "QtText.h"

#include "Charset.h"
#include "Cp1251.h"
#include "NamePass.h"
#include "WorkbookImport.h"
#include "XlsServer.h"
#include "SettingsFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <exception>

namespace {

// The fonts the window names are looked for under these families where they are missing.
void installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Fixedsys"), {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

QFont pixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// A widget with a style sheet of its own takes its font from the sheet, not its parent.
QString fontRule(const QFont& font)
{
    return QStringLiteral("font-family: \"%1\"; font-size: %2px;").arg(font.family()).arg(font.pixelSize());
}

template <typename W>
W* place(W* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton* button(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* b = place(new QPushButton(caption, parent), left, top, width, height);
    b->setAutoDefault(false);
    return b;
}

// Labels size themselves to their caption, as wide as it needs at least.
QLabel* label(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* l = place(new QLabel(caption, parent), left, top, width, height);
    l->resize(std::max(width, l->sizeHint().width()), height);
    return l;
}

QLineEdit* edit(QWidget* parent, int left, int top, int width, int height, bool flat = false, bool readOnly = false)
{
    auto* e = place(new QLineEdit(parent), left, top, width, height);
    e->setFrame(!flat);
    if (flat) {
        e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(dark); %1 }").arg(fontRule(parent->font())));
    }
    e->setReadOnly(readOnly);
    return e;
}

QComboBox* dropDownList(QWidget* parent, int left, int top, int width, int height)
{
    auto* c = place(new QComboBox(parent), left, top, width, height);
    c->setEditable(false);
    return c;
}

QFrame* panel(QWidget* parent, int left, int top, int width, int height)
{
    auto* p = place(new QFrame(parent), left, top, width, height);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setAutoFillBackground(true);
    p->hide();
    return p;
}

// Keeps the field separator out of a record edit: a ';' pasted in becomes a space.
class NoFieldSeparator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input.replace(QLatin1Char(';'), QLatin1Char(' '));
        return Acceptable;
    }
};

// The captions of the arrow, side and close buttons: Unicode arrows, a turn-over sign
// and a cross, which every font here has.
const QString ArrowUp = QStringLiteral("\u2191");
const QString ArrowLeft = QStringLiteral("\u2190");
const QString ArrowDown = QStringLiteral("\u2193");
const QString ArrowRight = QStringLiteral("\u2192");
const QString TurnOver = QStringLiteral("\u21BB");
const QString CloseCross = QStringLiteral("\u2715");

} // namespace

TForm1::TForm1(Platform platform, QString appDir, QWidget* parent)
    : QWidget(parent), platform_(platform), appDirOverride_(std::move(appDir))
{
    installFontSubstitutes();
    setWindowTitle(QStringLiteral("Morvel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(792, 524);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
    createControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    Bopen = button(this, QStringLiteral("Отвори"), 9, 6, 48, 22);
    Bsave = button(this, QStringLiteral("Запази"), 64, 6, 48, 22);

    PageControl1 = place(new QTabWidget(this), 0, 32, 793, 489);
    // Narrow tabs, so both stay clear of the option box lying over the tab row.
    PageControl1->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 3px 6px; border: 1px solid palette(mid); border-bottom: none;"
        " border-top-left-radius: 2px; border-top-right-radius: 2px; background: palette(button); margin-top: 2px; }"
        "QTabBar::tab:selected { background: palette(window); margin-top: 0px; }"
        "QTabBar { %1 }").arg(fontRule(font())));
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("Редактор"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Списък"));

    Memo1 = new QPlainTextEdit(TabSheet1);
    Memo1->setFont(pixelFont(QStringLiteral("Fixedsys"), 13));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    StringGrid1 = new ListGridView(TabSheet2);
    StringGrid1->setFont(pixelFont(QStringLiteral("Arial"), 13));
    gridModel_ = new ListGridModel(grid_, this);
    StringGrid1->setModel(gridModel_);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideNone); // a long cell is cut at its border
    StringGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    StringGrid1->setContextMenuPolicy(Qt::DefaultContextMenu);
    QHeaderView* rows = StringGrid1->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(18);
    rows->setDefaultSectionSize(18);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setFixedWidth(32);
    rows->setSectionsClickable(false);
    QHeaderView* columns = StringGrid1->horizontalHeader();
    columns->setFixedHeight(18);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    rows->setHighlightSections(false);
    const int widths[] = {63, 176, 166, 224, 97};
    for (int c = 0; c < records::ListGrid::FieldColumns; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);

    // The layout panel.
    Panel1 = panel(TabSheet2, 248, 136, 384, 257);
    Image1 = place(new QLabel(Panel1), 16, 122, 105, 105);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1 = label(Panel1, QStringLiteral("X (мм)"), 317, 12, 32, 13);
    Label2 = label(Panel1, QStringLiteral("Y (мм)"), 318, 32, 32, 13);
    Label4 = label(Panel1, QStringLiteral("Размер на фонта"), 43, 77, 88, 13);
    Label5 = label(Panel1, QStringLiteral("CharSet"), 331, 77, 38, 13);
    Label6 = label(Panel1, QStringLiteral("Принтер"), 197, 52, 43, 13);
    Bprint = button(Panel1, QStringLiteral("Print"), 10, 16, 50, 22);
    CBfilds = dropDownList(Panel1, 72, 18, 121, 20);
    for (const std::string& name : layout::SlotNames())
        CBfilds->addItem(fromCp1251(name));
    CBfilds->setCurrentIndex(-1);
    Bup = button(Panel1, ArrowUp, 221, 8, 20, 20);
    Bleft = button(Panel1, ArrowLeft, 200, 18, 20, 20);
    Bdown = button(Panel1, ArrowDown, 221, 28, 20, 20);
    Bright = button(Panel1, ArrowRight, 242, 18, 20, 20);
    Ex = edit(Panel1, 270, 8, 44, 19, true, true);
    Ey = edit(Panel1, 270, 28, 44, 19, true, true);
    Bclose = button(Panel1, CloseCross, 357, 5, 16, 16);
    Efs = edit(Panel1, 9, 73, 24, 19, true, true);
    Efs->setEnabled(false);
    CBcharset = dropDownList(Panel1, 184, 73, 143, 20);
    for (const auto& charset : layout::CharsetNames)
        CBcharset->addItem(QString::fromLatin1(charset.name.data(), static_cast<int>(charset.name.size())));
    CBcharset->setCurrentIndex(-1);
    CBprinter = dropDownList(Panel1, 9, 48, 177, 20);
    CheckBox4 = place(new QCheckBox(QStringLiteral("Bold"), Panel1), 137, 76, 45, 17);
    Bback = button(Panel1, TurnOver, 9, 96, 20, 20);
    ed_back = edit(Panel1, 51, 97, 264, 19, true);
    ed_back->hide();
    GroupBox2 = place(new QGroupBox(QStringLiteral("Размери на картата (мм)"), Panel1), 17, 188, 143, 48);
    Label12 = label(GroupBox2, QStringLiteral("Ш="), 6, 22, 15, 13);
    Label13 = label(GroupBox2, QStringLiteral("В="), 73, 22, 13, 13);
    edt_cardX = edit(GroupBox2, 24, 18, 41, 21);
    edt_cardY = edit(GroupBox2, 89, 18, 41, 21);
    GroupBox3 = place(new QGroupBox(QStringLiteral("Размери мм)"), Panel1), 166, 188, 198, 48);
    Label3 = label(GroupBox3, QStringLiteral("Шир."), 65, 22, 24, 13);
    Label14 = label(GroupBox3, QStringLiteral("Вис."), 158, 21, 22, 13);
    BwigthUp = button(GroupBox3, QStringLiteral("+"), 5, 17, 10, 10);
    BwigthDown = button(GroupBox3, QStringLiteral("-"), 5, 28, 10, 10);
    Ew = edit(GroupBox3, 15, 18, 44, 19, true, true);
    BheightUp = button(GroupBox3, QStringLiteral("+"), 99, 17, 10, 10);
    BheightDown = button(GroupBox3, QStringLiteral("-"), 99, 28, 10, 10);
    Eh = edit(GroupBox3, 110, 18, 44, 19, true, true);
    BfontUp = button(Panel1, QStringLiteral("+"), 32, 72, 10, 10);
    BfontDown = button(Panel1, QStringLiteral("-"), 32, 83, 10, 10);
    for (QPushButton* small : {BwigthUp, BwigthDown, BheightUp, BheightDown, BfontUp, BfontDown}) {
        small->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; %1 }").arg(fontRule(font())));
    }

    // The record editor.
    Panel2 = panel(TabSheet2, 208, 0, 473, 129);
    Label7 = label(Panel2, QStringLiteral("Служебен №"), 80, 20, 64, 13);
    Label8 = label(Panel2, QStringLiteral("Име"), 447, 56, 22, 13);
    Label9 = label(Panel2, QStringLiteral("Длъжност"), 387, 20, 53, 13);
    Label10 = label(Panel2, QStringLiteral("Служба"), 146, 56, 38, 13);
    Label11 = label(Panel2, QStringLiteral("Дата"), 147, 92, 26, 13);
    edt_SN = edit(Panel2, 18, 16, 57, 21);
    edt_name = edit(Panel2, 192, 52, 250, 21);
    edt_dl = edit(Panel2, 192, 16, 184, 21);
    edt_sl = edit(Panel2, 18, 52, 119, 21);
    edt_data = edit(Panel2, 18, 88, 121, 21);
    btn_ok = button(Panel2, QStringLiteral("Ok"), 224, 88, 75, 25);
    btn_can = button(Panel2, QStringLiteral("Откажи"), 328, 88, 75, 25);

    PageControl1->setCurrentIndex(1);
    // The page's children fill it.
    for (QWidget* page : {TabSheet1, TabSheet2})
        page->installEventFilter(this);

    GroupBox1 = place(new QGroupBox(this), 121, -2, 560, 49);
    CheckBox1 = place(new QCheckBox(QStringLiteral("Изчисти доп. инфо е полето на името"), GroupBox1), 6, 12, 219, 17);
    CheckBox1->setChecked(true);
    CheckBox2 = place(new QCheckBox(QStringLiteral("Постави интервал след  \"инж.\""), GroupBox1), 6, 27, 211, 17);
    CheckBox2->setChecked(true);
    Bstart = button(GroupBox1, QStringLiteral("Старт"), 501, 16, 48, 22);
    Bstart->setEnabled(false);
    CheckBox3 = place(new QCheckBox(QStringLiteral("Само първата буква от презимето"), GroupBox1), 230, 12, 203, 17);

    Bset = button(this, QStringLiteral("Настройки"), 704, 14, 71, 22);

    PanelProc = panel(this, 312, 94, 180, 91);
    PanelProc->setFrameStyle(QFrame::Box | QFrame::Raised);
    Gauge1 = place(new QProgressBar(PanelProc), 22, 11, 137, 20);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(true);
    Gauge1->setAlignment(Qt::AlignCenter);
    Label15 = label(PanelProc, QStringLiteral("Label15"), 27, 40, 38, 13);

    PopupMenu1 = new QMenu(this);
    Print1 = PopupMenu1->addAction(QStringLiteral("Разпечатай"));
    QFont bold = Print1->font();
    bold.setBold(true);
    Print1->setFont(bold);
    PopupMenu1->setDefaultAction(Print1);
    Edit = PopupMenu1->addAction(QStringLiteral("Редактирай"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);

    for (QFrame* movable : {Panel1, Panel2})
        movable->installEventFilter(this);

    // Wiring.
    connect(Bopen, &QPushButton::clicked, this, [this] { guarded([this] { BopenClick(); }); });
    connect(Bsave, &QPushButton::clicked, this, [this] { guarded([this] { BsaveClick(); }); });
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { guarded([this, index] { PageControl1Change(index); }); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!fillingMemo_)
            memoEdited_ = true;
    });
    connect(StringGrid1, &ListGridView::contextPopup, this,
            [this](QPoint pos, QPoint globalPos) { guarded([=, this] { StringGrid1ContextPopup(pos, globalPos); }); });
    // A double click anywhere on the grid, its fixed row and column included.
    connect(StringGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { guarded([this] { StringGrid1DblClick(); }); });
    for (QHeaderView* header : {StringGrid1->horizontalHeader(), StringGrid1->verticalHeader()})
        connect(header, &QHeaderView::sectionDoubleClicked, this,
                [this] { guarded([this] { StringGrid1DblClick(); }); });
    connect(Print1, &QAction::triggered, this, [this] { guarded([this] { Print1Click(); }); });
    connect(Edit, &QAction::triggered, this, [this] { guarded([this] { EditClick(); }); });
    connect(Bstart, &QPushButton::clicked, this, [this] { guarded([this] { BstartClick(); }); });
    connect(Bset, &QPushButton::clicked, this, [this] { guarded([this] { BsetClick(); }); });
    createLayoutPanelWiring();

    for (QLineEdit* edit : std::initializer_list<QLineEdit*> {edt_SN, edt_name, edt_dl, edt_sl, edt_data}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { guarded([this] { edt_SNChange(); }); });
        // A ';' would split the field: typed it is refused, pasted it becomes a space.
        edit->setValidator(new NoFieldSeparator(edit));
        edit->installEventFilter(this);
    }
    connect(btn_ok, &QPushButton::clicked, this, [this] { guarded([this] { btn_okClick(); }); });
    connect(btn_can, &QPushButton::clicked, this, [this] { guarded([this] { btn_canClick(); }); });
}

bool TForm1::guarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        platform_.dialogs.errorBox(this, QString::fromUtf8(e.what()));
    }
    return false;
}

QString TForm1::settingsDir() const
{
    return appDirOverride_.isEmpty() ? QCoreApplication::applicationDirPath() : appDirOverride_;
}

// ---------------------------------------------------------------------------------
// Start-up and closing

void TForm1::FormCreate()
{
    move(2, 2);

    std::array<std::string, records::ListGrid::ColumnCount> headers;
    const char* headerTexts[] = {" №", " Сл. №", "  Длъжност", "  Служба", "  Име Фамилия", "  Дата"};
    for (int c = 0; c < records::ListGrid::ColumnCount; ++c)
        headers[c] = cp1251::fromUtf8(headerTexts[c]);
    grid_.setHeaders(headers);
    StringGrid1->setCornerText(fromCp1251(headers[0]));
    gridModel_->gridChanged();
    gridModel_->headerDataChanged(Qt::Horizontal, 0, records::ListGrid::FieldColumns - 1);
    StringGrid1->setCurrentGridRow(1);

    guarded([this] {
        CBprinter->addItems(platform_.printers.names());
        AppDir = settingsDir();

        std::vector<std::string> charsetItems, printerItems;
        for (int i = 0; i < CBcharset->count(); ++i)
            charsetItems.push_back(toCp1251(CBcharset->itemText(i)));
        for (int i = 0; i < CBprinter->count(); ++i)
            printerItems.push_back(toCp1251(CBprinter->itemText(i)));

        layout::loadSettings(localPath(AppDir), charsetItems, printerItems, Layout,
                             [this](const layout::PreferencesRead& prefs) {
                                 CBcharset->setCurrentIndex(prefs.charsetItem);
                                 CBprinter->setCurrentIndex(prefs.printerItem);
                                 if (prefs.found)
                                     platform_.printers.select(prefs.printerItem);
                                 else
                                     Efs->clear();
                             });
    });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (importing_) { // the import is still adding rows
        event->ignore();
        return;
    }
    const bool closing = guarded([this] {
        AppDir = settingsDir();
        layout::saveSettings(localPath(AppDir), toCp1251(CBcharset->currentText()), Layout,
                             toCp1251(CBprinter->currentText()));
    });
    if (!closing) {
        event->ignore();
        return;
    }
    if (Dirty == 1
        && platform_.dialogs.confirm(this, QStringLiteral("Направили сте промяна. Искате ли тя да бъде запомнена?"))) {
        // The edits are kept: a cancelled or failed save leaves the window open.
        bool saved = false;
        guarded([this, &saved] { saved = saveRecords(); });
        if (!saved) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

// ---------------------------------------------------------------------------------
// Record files and the list grid

void TForm1::BopenClick()
{
    if (importing_)
        return;
    const auto chosen = platform_.dialogs.openFile(this, {QStringLiteral("CSV XLS files (*.csv, *.xls)")});
    if (!chosen)
        return;
    const QString path = *chosen;
    const std::string file = localPath(path);

    if (records::lowerExtension(file) == ".xls") {
        PanelProc->move(312, 94);
        PanelProc->show();
        if (!ImportXLS(path)) {
            // The rows read before the failure stay; the record file is not written.
            LoadSG();
            return;
        }
        const QString csvPath = QString::fromStdString(records::csvPathFor(path.toStdString()));
        records::saveRecordFile(localPath(csvPath), recordText());
        RecordFile = csvPath;
        LoadSG();
        Bstart->setEnabled(true);
        return;
    }

    setRecordText(records::loadRecordFile(file));
    Panel2->hide(); // its row may no longer hold the record it showed
    RecordFile = path;
    LoadSG();
    Bstart->setEnabled(true);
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
        form_.pullMemo();
        form_.recordText_.appendLine(line);
        form_.memoStale_ = true;
    }
    void showSuccessMessage(std::string_view text) override
    {
        form_.platform_.dialogs.message(&form_, Dialogs::Icon::Information, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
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
                                           records::xls::startXlsServer, locale, hooks);
    } catch (...) {
        finish();
        recordTextChanged(); // the rows appended before the error
        throw;
    }
    finish();
    recordTextChanged();
    return imported;
}

void TForm1::BsaveClick() { saveRecords(); }

bool TForm1::saveRecords()
{
    const auto chosen = platform_.dialogs.saveFile(
        this, {QStringLiteral("CSV files  (*.csv)"), QStringLiteral("csv"), saveName_});
    if (!chosen)
        return false;
    saveName_ = *chosen;
    records::saveRecordFile(localPath(*chosen), recordText());
    Dirty = 0;
    return true;
}

void TForm1::PageControl1Change(int index)
{
    if (index == 1)
        LoadSG();
    else if (index == 0 && memoStale_)
        pushMemo();
}

void TForm1::LoadSG()
{
    grid_.LoadSG(recordText());
    gridModel_->gridChanged();
}

QString TForm1::gridCell(int column, int row) const { return fromCp1251(grid_.cell(column, row)); }

const records::RecordText& TForm1::recordText()
{
    pullMemo();
    return recordText_;
}

void TForm1::setRecordText(records::RecordText text)
{
    recordText_ = std::move(text);
    memoEdited_ = false;
    recordTextChanged();
}

void TForm1::recordTextChanged()
{
    memoStale_ = true;
    if (PageControl1->currentIndex() == 0)
        pushMemo();
}

void TForm1::pullMemo()
{
    if (!memoEdited_)
        return;
    // The raw text: the plain-text form would turn every no-break space into a space.
    QString text = Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    recordText_ = records::RecordText::fromBytes(toCp1251(text));
    memoEdited_ = false;
}

void TForm1::pushMemo()
{
    // The record lines with a line feed between them, and after the last when the text
    // ends with a line break.
    const std::size_t lines = recordText_.count();
    const bool finalBreak = lines < recordText_.lineStarts().size() - 1;
    QString text;
    text.reserve(static_cast<qsizetype>(recordText_.sharedBytes()->size() + lines + 1));
    for (std::size_t i = 0; i < lines; ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += fromCp1251(recordText_.line(i));
    }
    if (finalBreak && lines > 0)
        text += QLatin1Char('\n');

    // A new document filled apart from the view takes a fraction of the time of filling
    // the shown one; the fill itself is no step to undo.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    auto* document = new QTextDocument(Memo1);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(Memo1->font());
    document->setUndoRedoEnabled(false);
    document->setPlainText(text);
    document->setUndoRedoEnabled(true);
    // The memo deletes the document it made itself; the ones made here go here.
    QTextDocument* old = Memo1->document();
    const bool madeHere = old->parent() == Memo1;
    fillingMemo_ = true;
    Memo1->setDocument(document);
    fillingMemo_ = false;
    if (madeHere)
        delete old;
    QGuiApplication::restoreOverrideCursor();
    memoStale_ = false;
    memoEdited_ = false;
}

// ---------------------------------------------------------------------------------
// Panels and the popup menu

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QLatin1String(";")
        && qobject_cast<QLineEdit*>(watched) && watched->parent() == Panel2) {
        return true; // a typed ';' is refused by the record edits
    }
    if (watched == TabSheet1 && event->type() == QEvent::Resize) {
        Memo1->setGeometry(TabSheet1->rect());
    } else if (watched == TabSheet2 && event->type() == QEvent::Resize) {
        StringGrid1->setGeometry(TabSheet2->rect());
    } else if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        guarded([=, this] { Image1MouseDown(pos); });
    } else if (watched == CheckBox4 && event->type() == QEvent::MouseButtonRelease) {
        // The box toggles on the release first; the font spec follows the box after it.
        static_cast<QObject*>(CheckBox4)->event(event);
        guarded([this] { CheckBox4MouseUp(); });
        return true;
    } else if (auto* button = qobject_cast<QPushButton*>(watched);
               button && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
               && std::any_of(nudgeButtons_.begin(), nudgeButtons_.end(),
                              [button](const NudgeButton& n) { return n.button == button; })) {
        if (event->type() == QEvent::MouseButtonPress)
            guarded([=, this] { BupMouseDown(button); });
        else
            guarded([this] { BupMouseUp(); });
    } else if (watched == Panel1 || watched == Panel2) {
        auto* panel = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            PanelMouseDown(panel, static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            if (draggedPanel_ == panel) {
                const QPoint inParent = panel->parentWidget()->mapFromGlobal(
                    static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                panel->move(inParent - dragOffset_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (draggedPanel_ == panel) {
                draggedPanel_ = nullptr;
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::PanelMouseDown(QWidget* panel, QMouseEvent* event)
{
    // Only the bare surface moves the panel, not its controls or labels.
    if (event->button() != Qt::LeftButton || panel->childAt(event->position().toPoint()))
        return;
    draggedPanel_ = panel;
    dragOffset_ = event->position().toPoint();
}

void TForm1::StringGrid1ContextPopup(QPoint pos, QPoint globalPos)
{
    // A right click on a record cell makes its row current, as a left click would.
    const QModelIndex index = StringGrid1->indexAt(pos);
    if (pos != QPoint(-1, -1) && index.isValid())
        StringGrid1->setCurrentGridRow(index.row() + 1);
    PopupMenu1->popup(globalPos);
}

void TForm1::Print1Click() { StringGrid1DblClick(); }

// ---------------------------------------------------------------------------------
// The name normalisation pass and the record editor

void TForm1::BstartClick()
{
    if (importing_)
        return;
    // The pass starts again from the record file on disk; a failed read changes nothing.
    const records::RecordText file = records::loadRecordFile(localPath(RecordFile));
    records::NamePassOptions options;
    options.clearExtraWords = CheckBox1->isChecked();
    options.titleSpace = CheckBox2->isChecked();
    options.middleInitial = CheckBox3->isChecked();
    records::RecordText text = records::namePass(file, options);
    Panel2->hide(); // its row may no longer hold the record it showed
    setRecordText(std::move(text));
    LoadSG();
}

void TForm1::EditClick()
{
    Panel2->move(184, 88);
    editedRow_ = StringGrid1->currentGridRow();
    const auto edits = recordEdits();
    for (int c = 1; c <= records::ListGrid::FieldColumns; ++c)
        edits[c - 1]->setText(gridCell(c, editedRow_));
    editedMark_ = 0; // filling the edits is no edit
    Panel2->show();
    Panel2->raise();
}

void TForm1::edt_SNChange() { editedMark_ = 1; }

void TForm1::btn_okClick()
{
    if (importing_)
        return;
    if (editedMark_ != 1) {
        Panel2->hide();
        return;
    }
    Dirty = 1;
    const auto edits = recordEdits();
    std::string line;
    for (int c = 1; c <= records::ListGrid::FieldColumns; ++c) {
        const std::string field = toCp1251(edits[c - 1]->text());
        grid_.setCell(c, editedRow_, field);
        if (c > 1)
            line += ';';
        line += field;
    }
    pullMemo();
    const std::size_t index = static_cast<std::size_t>(editedRow_ - 1);
    if (index < recordText_.count()) {
        recordText_.replaceLine(index, line);
        recordTextChanged();
        gridModel_->gridChanged();
    } else {
        // A record typed on a row past the last one becomes the next record line.
        recordText_.appendLine(line);
        recordTextChanged();
        LoadSG();
    }
    Panel2->hide();
}

void TForm1::btn_canClick() { Panel2->hide(); }
