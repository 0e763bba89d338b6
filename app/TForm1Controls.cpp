// The window's controls: their kinds, places and captions, and what each one runs.
#include "TForm1.h"

#include "ListGridView.h"
#include "QtText.h"
#include "RecordTextEdit.h"
#include "RegisterMarks.h"
#include "RowProblems.h"
#include "Widgets.h"

#include "Charset.h"
#include "LayoutPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The fonts the window names are looked for under these families where they are missing.
void installFontSubstitutes()
{
    // insertSubstitutions adds fallback families for a family that is not installed, and they are
    // tried in the order listed. This runs before the window's first font is set, so that font and
    // the memo's and grid's fonts all resolve through these lists.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Fixedsys"), {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

// The size is set in pixels, not points. The result's pointSize() is then -1, so fontRule reads
// pixelSize() to rebuild the same font in a style sheet.
QFont pixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// A widget with a style sheet of its own takes its font from the sheet, not its parent.
QString fontRule(const QFont& font)
{
    // For the window font this gives font-family: "MS Sans Serif"; font-size: 11px;. The font must
    // have a pixel size: one sized in points has pixelSize() -1 and would yield a -1px rule.
    return QStringLiteral("font-family: \"%1\"; font-size: %2px;").arg(font.family()).arg(font.pixelSize());
}

// Returns the widget with the type it was given, so a control can be created, placed and stored in
// one expression. The geometry is absolute, in the parent's pixels, and no layout manages these
// controls.
template <typename W>
W* place(W* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton* button(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* b = place(new QPushButton(caption, parent), left, top, width, height);
    // Off for every button made here. The record editor's Ok and "Откажи" turn it back on, so
    // Enter on either of those presses it.
    b->setAutoDefault(false);
    return b;
}

// Labels size themselves to their caption, as wide as it needs at least.
QLabel* label(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* l = place(new QLabel(caption, parent), left, top, width, height);
    // The given width is only a minimum. If the caption's size hint is wider, the label grows to
    // the right from the same left edge, and its height stays as given.
    l->resize(std::max(width, l->sizeHint().width()), height);
    return l;
}

QLineEdit* edit(QWidget* parent, int left, int top, int width, int height, bool flat = false, bool readOnly = false)
{
    auto* e = place(new QLineEdit(parent), left, top, width, height);
    // A flat edit drops the native frame for a one-pixel border in the palette's dark colour. That
    // style sheet stops the edit from inheriting its parent's font, so the rule repeats the
    // parent's font.
    e->setFrame(!flat);
    if (flat) {
        e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(dark); %1 }").arg(fontRule(parent->font())));
    }
    // The read-only edits (X, Y, font size, width, height) show values the handlers write; the
    // operator does not type them.
    e->setReadOnly(readOnly);
    return e;
}

QComboBox* dropDownList(QWidget* parent, int left, int top, int width, int height)
{
    auto* c = place(new QComboBox(parent), left, top, width, height);
    // A pick-only list: nothing can be typed, so the current index is one of the added items or
    // -1.
    c->setEditable(false);
    return c;
}

template <typename P = DraggablePanel>
P* panel(QWidget* parent, int left, int top, int width, int height)
{
    auto* p = place(new P(parent), left, top, width, height);
    // Raised and filled with the window colour, so the grid beneath does not show through a panel
    // that floats over it. Every panel starts hidden and is shown when opened.
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setAutoFillBackground(true);
    p->hide();
    return p;
}

// What each name of the character-set list means, for its tooltip.
QString charsetMeaning(const QString& name)
{
    // Maps each character-set name to a Bulgarian description, used only for the tooltips of the
    // character-set list.
    static const std::pair<const char*, const char*> meanings[] = {
        {"ANSI_CHARSET", "Западноевропейски (Windows-1252)"},
        {"DEFAULT_CHARSET", "Този на системата по подразбиране"},
        {"SYMBOL_CHARSET", "Символи (шрифтове като Wingdings)"},
        {"MAC_CHARSET", "Macintosh (Mac Roman)"},
        {"SHIFTJIS_CHARSET", "Японски (Shift-JIS, Windows-932)"},
        {"HANGEUL_CHARSET", "Корейски (Windows-949)"},
        {"JOHAB_CHARSET", "Корейски Johab (Windows-1361)"},
        {"GB2312_CHARSET", "Китайски, опростен (GB2312, Windows-936)"},
        {"CHINESEBIG5_CHARSET", "Китайски, традиционен (Big5, Windows-950)"},
        {"GREEK_CHARSET", "Гръцки (Windows-1253)"},
        {"TURKISH_CHARSET", "Турски (Windows-1254)"},
        {"VIETNAMESE_CHARSET", "Виетнамски (Windows-1258)"},
        {"HEBREW_CHARSET", "Иврит (Windows-1255)"},
        {"ARABIC_CHARSET", "Арабски (Windows-1256)"},
        {"BALTIC_CHARSET", "Балтийски (Windows-1257)"},
        {"RUSSIAN_CHARSET", "Кирилица (Windows-1251)"},
        {"THAI_CHARSET", "Тайландски (Windows-874)"},
        {"EASTEUROPE_CHARSET", "Централноевропейски (Windows-1250)"},
        {"OEM_CHARSET", "Кодовата таблица на конзолата (OEM)"},
    };
    // A linear search by exact name. A name missing from the table gets an empty string, and Qt
    // shows no tooltip for an empty tooltip text.
    for (const auto& [charset, meaning] : meanings)
        if (name == QLatin1String(charset))
            return QString::fromUtf8(meaning);
    return {};
}

// The captions of the arrow, side and close buttons: Unicode arrows, a turn-over sign
// and a cross, which every font here has.
const QString ArrowUp = QStringLiteral("\u2191");
const QString ArrowLeft = QStringLiteral("\u2190");
const QString ArrowDown = QStringLiteral("\u2193");
const QString ArrowRight = QStringLiteral("\u2192");
const QString TurnOver = QStringLiteral("\u21BB");
const QString CloseCross = QStringLiteral("\u2715");

// Keys of a widget handled before the widget sees them: the handler answers whether it
// took the key.
class KeyHandler : public QObject {
public:
    KeyHandler(QObject* parent, std::function<bool(int)> handle) : QObject(parent), handle_(std::move(handle)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only plain key presses reach the handler. The keypad flag is masked off first, so keypad
        // Enter counts as plain, while Shift+Down or Ctrl+Escape go on to the widget untouched.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
                return handle_(key->key());
        }
        // For a key the handler did not take, the base filter returns false and the widget
        // processes the event as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int)> handle_;
};

} // namespace

void TForm1::createControls()
{
    installFontSubstitutes();
    // Every child without a font or style sheet of its own inherits this 11-pixel font.
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));

    Bopen = button(this, QStringLiteral("Отвори"), 9, 6, 48, 22);
    Bsave = button(this, QStringLiteral("Запази"), 64, 6, 48, 22);
    Bsave->setToolTip(QStringLiteral("Ctrl+S записва списъка във файла му"));

    // The tab widget sits at a fixed place and size under the row of the open and save buttons.
    PageControl1 = place(new QTabWidget(this), 0, 32, 793, 489);
    // Narrow tabs, so both stay clear of the option box lying over the tab row.
    PageControl1->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 3px 6px; border: 1px solid palette(mid); border-bottom: none;"
        " border-top-left-radius: 2px; border-top-right-radius: 2px; background: palette(button); margin-top: 2px; }"
        "QTabBar::tab:selected { background: palette(window); margin-top: 0px; }"
        "QTabBar { %1 }").arg(fontRule(font())));
    // The pages are created without a parent; addTab makes them children of the tab widget.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("Редактор"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Списък"));

    // The memo gets a fixed-width font of its own.
    Memo1 = new RecordTextEdit; // no wrapping, both scroll bars always on
    Memo1->setFont(pixelFont(QStringLiteral("Fixedsys"), 13));
    Memo1->setAccessibleName(QStringLiteral("Редактор"));
    // Typing is a change no file has: the title's mark and the questions follow at once.
    connect(Memo1, &RecordTextEdit::textEdited, this, [this] {
        // An emission alone does not mark the list: isTyped() must also hold before the list
        // counts as changed.
        if (Memo1->isTyped())
            setUnsaved(Unsaved::Changes);
    });

    StringGrid1 = new ListGridView;
    StringGrid1->setFont(pixelFont(QStringLiteral("Arial"), 13));
    // The model is built over grid_ and parented to the window. It receives the address of marks_,
    // so both must stay members of this window for as long as the model lives.
    gridModel_ = new ListGridModel(grid_, this);
    StringGrid1->setModel(gridModel_);
    gridModel_->setMarks(&marks_);
    // Cells cannot be edited in place; a record changes only through the record editor panel.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ranges by dragging or with Shift, single rows added with Ctrl.
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideNone); // a long cell is cut at its border
    StringGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    StringGrid1->setContextMenuPolicy(Qt::DefaultContextMenu);
    QHeaderView* rows = StringGrid1->verticalHeader();
    // Rows are fixed at 18 pixels, and the number column starts 32 pixels wide. Clicking a number
    // does not select its row.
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
    columns->setSectionsClickable(true); // sorts the view by the column
    columns->setHighlightSections(false);
    rows->setHighlightSections(false);
    // These five widths cover the field columns in order. FieldColumns must not exceed five, or
    // the loop reads past the array.
    const int widths[] = {63, 176, 166, 224, 97};
    for (int c = 0; c < records::ListGrid::FieldColumns; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    StringGrid1->setColumnWidth(ListGridModel::IssuedColumn, 96);
    // The issued column is hidden at first, and stays so without a register.
    StringGrid1->setColumnHidden(ListGridModel::IssuedColumn, true); // shown with a register

    // The layout panel.
    Panel1 = panel(TabSheet2, 248, 136, 384, 257);
    // The panel floats over the grid on the list page.
    Panel1->setFocusPolicy(Qt::ClickFocus); // takes the keyboard when it opens
    PreviewArea = place(new QScrollArea(Panel1), 16, 122, 105, 105);
    PreviewArea->setFrameShape(QFrame::NoFrame);
    // Image1 keeps its own size rather than being stretched to the area. A card larger than the
    // area therefore scrolls instead of shrinking.
    PreviewArea->setWidgetResizable(false);
    Image1 = place(new CardImage, 0, 0, 105, 105);
    PreviewArea->setWidget(Image1);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1 = label(Panel1, QStringLiteral("X (мм)"), 317, 12, 32, 13);
    Label2 = label(Panel1, QStringLiteral("Y (мм)"), 318, 32, 32, 13);
    Label4 = label(Panel1, QStringLiteral("Размер на фонта"), 43, 77, 88, 13);
    Label5 = label(Panel1, QStringLiteral("CharSet"), 331, 77, 38, 13);
    Label6 = label(Panel1, QStringLiteral("Принтер"), 197, 52, 43, 13);
    Bprint = button(Panel1, QStringLiteral("Print"), 10, 16, 50, 22);
    CBfilds = dropDownList(Panel1, 72, 18, 121, 20);
    // The slot names come from layout::SlotNames, converted from cp1251, and "Код" is added after
    // them. An index equal to the number of slot names therefore selects the code, and -1 selects
    // nothing until the operator picks.
    for (const std::string& name : layout::SlotNames())
        CBfilds->addItem(fromCp1251(name));
    CBfilds->addItem(QStringLiteral("Код")); // output::CodeElement
    CBfilds->setCurrentIndex(-1);
    // The four arrows form a cross, and each moves the selected slot one step.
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
    for (const auto& charset : layout::CharsetNames) {
        // The name is built from its data and size, so it need not end in a null character. A list
        // index equals the name's position in layout::CharsetNames.
        const QString name = QString::fromLatin1(charset.name.data(), static_cast<int>(charset.name.size()));
        CBcharset->addItem(name);
        CBcharset->setItemData(CBcharset->count() - 1, charsetMeaning(name), Qt::ToolTipRole);
    }
    CBcharset->setCurrentIndex(-1);
    CBprinter = dropDownList(Panel1, 9, 48, 177, 20);
    Bprofile = button(Panel1, QStringLiteral("…"), 244, 48, 22, 20);
    Bprofile->setToolTip(QStringLiteral("Профил на принтера"));
    CheckPhotos = place(new QCheckBox(QStringLiteral("Печат на снимката"), Panel1), 272, 50, 110, 17);
    Bphotos = button(Panel1, QString(), 322, 96, 22, 20);
    Bphotos->setIcon(Bphotos->style()->standardIcon(QStyle::SP_DirIcon));
    Bphotos->setToolTip(QStringLiteral("Папка със снимки"));
    CheckBox4 = place(new MouseReleaseCheckBox(QStringLiteral("Bold"), Panel1), 137, 76, 45, 17);
    Bback = button(Panel1, TurnOver, 9, 96, 20, 20);
    Bback->setToolTip(QStringLiteral("Обърни картата"));
    // The back text's edit and LabelPhotos occupy the same spot beside the turn-over button. Both
    // start hidden.
    ed_back = edit(Panel1, 51, 97, 264, 19, true);
    ed_back->setToolTip(QStringLiteral("Текст на гърба"));
    ed_back->setPlaceholderText(QStringLiteral("Текст на гърба")); // a caption would move the panel's places
    ed_back->hide();
    LabelPhotos = place(new QLabel(Panel1), 51, 98, 266, 17);
    LabelPhotos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelPhotos->hide();
    // The warning and history labels are created with no place or size, and both start hidden.
    LabelWarning = new QLabel(Panel1);
    LabelWarning->setWordWrap(true);
    LabelWarning->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    LabelWarning->hide();
    LabelHistory = new QLabel(Panel1);
    LabelHistory->setObjectName(QStringLiteral("history"));
    LabelHistory->setWordWrap(true);
    LabelHistory->hide();
    GroupBox2 = place(new QGroupBox(QStringLiteral("Размери на картата (мм)"), Panel1), 17, 188, 143, 48);
    Label12 = label(GroupBox2, QStringLiteral("Ш="), 6, 22, 15, 13);
    Label13 = label(GroupBox2, QStringLiteral("В="), 73, 22, 13, 13);
    // Tenths of a millimetre: a CR80 card is 85.6 x 54 mm.
    edt_cardX = place(new MillimetreEdit(GroupBox2, output::CardSizeDecimals, output::MinCardSize, output::MaxCardWidth),
                      24, 18, 41, 21);
    edt_cardX->setHelp(QStringLiteral("Ширина на картата в милиметри"));
    edt_cardY = place(new MillimetreEdit(GroupBox2, output::CardSizeDecimals, output::MinCardSize, output::MaxCardHeight),
                      89, 18, 41, 21);
    edt_cardY->setHelp(QStringLiteral("Височина на картата в милиметри"));
    GroupBox3 = place(new QGroupBox(QStringLiteral("Размери мм)"), Panel1), 166, 188, 198, 48);
    Label3 = label(GroupBox3, QStringLiteral("Шир."), 65, 22, 24, 13);
    Label14 = label(GroupBox3, QStringLiteral("Вис."), 158, 21, 22, 13);
    BwigthUp = button(GroupBox3, QStringLiteral("+"), 5, 17, 10, 10);
    BwigthDown = button(GroupBox3, QStringLiteral("-"), 5, 28, 10, 10);
    Ew = edit(GroupBox3, 15, 18, 44, 19, true, true);
    BheightUp = button(GroupBox3, QStringLiteral("+"), 99, 17, 10, 10);
    BheightDown = button(GroupBox3, QStringLiteral("-"), 99, 28, 10, 10);
    Eh = edit(GroupBox3, 110, 18, 44, 19, true, true);
    // The artwork's row, under the card's sizes in setup mode: placed as the panel opens.
    CheckShrink = place(new QCheckBox(QStringLiteral("Смали до побиране"), Panel1), 17, 0, 124, 17);
    CheckShrink->setToolTip(QStringLiteral("Текст, по-дълъг от полето, се печата по-дребно, до най-малкия размер"));
    EshrinkMin = edit(Panel1, 143, 0, 28, 19);
    EshrinkMin->setToolTip(QStringLiteral("Най-малък размер на смаления текст (pt)"));
    Bbackground = button(Panel1, QStringLiteral("Фон…"), 180, 0, 44, 20);
    BclearBackground = button(Panel1, CloseCross, 226, 0, 20, 20);
    BclearBackground->setToolTip(QStringLiteral("Без фон"));
    LabelBackground = place(new QLabel(Panel1), 250, 0, 116, 20);
    for (QWidget* control : std::initializer_list<QWidget*> {CheckShrink, EshrinkMin, Bbackground, BclearBackground,
                                                             LabelBackground})
        control->hide();
    // The code's row, under the artwork's.
    LabelCode = label(Panel1, QStringLiteral("Код"), 17, 0, 24, 13);
    CBcode = dropDownList(Panel1, 44, 0, 96, 20);
    // Every symbology except None is added with its value as the item's data. "Без код" is then
    // inserted at index 0, so it comes first whatever position None holds in layout::Symbologies.
    // The selection must therefore be read from the item data, not from the index.
    for (const layout::Symbology symbology : layout::Symbologies)
        if (symbology != layout::Symbology::None)
            CBcode->addItem(QString::fromLatin1(layout::symbologyCaption(symbology).data(),
                                                static_cast<int>(layout::symbologyCaption(symbology).size())),
                            static_cast<int>(symbology));
    CBcode->insertItem(0, QStringLiteral("Без код"), static_cast<int>(layout::Symbology::None));
    CBcode->setToolTip(QStringLiteral("Вид на кода върху картата"));
    EcodeField = edit(Panel1, 146, 0, 70, 19);
    EcodeField->setToolTip(QStringLiteral("Поле (1-5) или шаблон от полета, напр. {1}/{5}"));
    CheckCodeBack = place(new QCheckBox(QStringLiteral("На гърба"), Panel1), 224, 0, 80, 17);
    for (QWidget* control : std::initializer_list<QWidget*> {LabelCode, CBcode, EcodeField, CheckCodeBack})
        control->hide();
    BfontUp = button(Panel1, QStringLiteral("+"), 32, 72, 10, 10);
    BfontDown = button(Panel1, QStringLiteral("-"), 32, 83, 10, 10);
    // The six 10-pixel buttons lose their padding so that "+" and "-" fit. The sheet repeats the
    // window font, because a style sheet of their own stops inheritance.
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
    // The record editor's edits, taken in recordEdits() order, are columns 1 to 5: number,
    // "Длъжност", "Служба", name, date.
    edt_SN = place(new RecordFieldEdit(Panel2), 18, 16, 57, 21);
    edt_name = place(new RecordFieldEdit(Panel2), 192, 52, 250, 21);
    edt_dl = place(new RecordFieldEdit(Panel2), 192, 16, 184, 21);
    edt_sl = place(new RecordFieldEdit(Panel2), 18, 52, 119, 21);
    edt_data = place(new RecordFieldEdit(Panel2), 18, 88, 121, 21);
    btn_ok = button(Panel2, QStringLiteral("Ok"), 224, 88, 75, 25);
    btn_can = button(Panel2, QStringLiteral("Откажи"), 328, 88, 75, 25);
    for (QPushButton* b : {btn_ok, btn_can})
        b->setAutoDefault(true); // Enter on the focused button presses it

    // The memo and the grid fill their pages, the grid above its status line; the panels
    // float over the grid.
    StatusLine = new QLabel;
    StatusLine->setContentsMargins(4, 1, 4, 1);
    // One 4-second shot: a message shown in the status line gives way to the record count when it
    // runs out.
    statusTimer_.setSingleShot(true);
    statusTimer_.setInterval(4000);
    // The search field and the filter share the status line's row: the grid keeps its
    // place and the window its size.
    SearchEdit = new QLineEdit;
    SearchEdit->setPlaceholderText(QStringLiteral("Търси…"));
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->setToolTip(QStringLiteral("Показва редовете, в които някое поле съдържа текста (Ctrl+F; Esc изчиства)"));
    SearchEdit->setAccessibleName(QStringLiteral("Търси"));
    SearchEdit->setFixedWidth(220);
    FilterBox = new QComboBox;
    // The captions follow RowFilter's order, from 0 for "Всички редове" to 6 for "Изтичат до…".
    // readsMarks therefore holds from "Издадени" (2) on.
    FilterBox->addItems({QStringLiteral("Всички редове"), QStringLiteral("Редове с проблем"),
                         QStringLiteral("Издадени"), QStringLiteral("Неиздадени"),
                         QStringLiteral("С валидна карта"), QStringLiteral("Без валидна карта"),
                         QStringLiteral("Изтичат до…")});
    FilterBox->setToolTip(QStringLiteral("Кои редове да бъдат показани"));
    // The problem check and the register-mark reader are parented to the window, so they are
    // deleted with it.
    rowProblems_ = new RowProblems(this);
    registerMarks_ = new RegisterMarks(this);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 1, 2, 1);
    statusRow->setSpacing(4);
    // The status text takes the row's spare width, while the search field keeps its 220 pixels.
    statusRow->addWidget(StatusLine, 1);
    statusRow->addWidget(SearchEdit);
    statusRow->addWidget(FilterBox);
    // Each page gets a margin-free vertical layout holding its memo or grid. The list page adds
    // the status row under the grid. The two panels stay outside the layout, so they keep their
    // absolute places over the grid.
    for (auto [page, filler] : {std::pair<QWidget*, QWidget*> {TabSheet1, Memo1}, {TabSheet2, StringGrid1}}) {
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
        fill->addWidget(filler);
        if (page == TabSheet2)
            fill->addLayout(statusRow);
    }
    // The grid joined TabSheet2 after the panels were created, so it would stack above them.
    // Raising the panels keeps them drawn on top.
    Panel1->raise();
    Panel2->raise();
    // The list page is shown first.
    PageControl1->setCurrentIndex(1);

    // The option box has no title and lies over the right side of the tab row.
    GroupBox1 = place(new QGroupBox(this), 121, -2, 560, 49);
    CheckBox1 = place(new QCheckBox(QStringLiteral("Изчисти доп. инфо е полето на името"), GroupBox1), 6, 12, 219, 17);
    CheckBox1->setChecked(true);
    CheckBox2 = place(new QCheckBox(QStringLiteral("Постави интервал след  \"инж.\""), GroupBox1), 6, 27, 211, 17);
    CheckBox2->setChecked(true);
    Bstart = button(GroupBox1, QStringLiteral("Старт"), 501, 16, 48, 22);
    // "Старт" starts disabled.
    Bstart->setEnabled(false);
    CheckBox3 = place(new QCheckBox(QStringLiteral("Само първата буква от презимето"), GroupBox1), 230, 12, 203, 17);

    Bset = button(this, QStringLiteral("Настройки"), 704, 14, 71, 22);

    // A plain frame, not a draggable panel, with a box border replacing the raised panel frame.
    // Its progress bar counts in percent.
    PanelProc = panel<QFrame>(this, 312, 94, 180, 91);
    PanelProc->setFrameStyle(QFrame::Box | QFrame::Raised);
    Gauge1 = place(new QProgressBar(PanelProc), 22, 11, 137, 20);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(true);
    Gauge1->setAlignment(Qt::AlignCenter);
    Label15 = label(PanelProc, QStringLiteral("Label15"), 27, 40, 38, 13);

    PopupMenu1 = new QMenu(this);
    // From the name's header only: its second order.
    SortBySurname = PopupMenu1->addAction(QStringLiteral("По фамилия"));
    SortBySurname->setCheckable(true);
    SortBySurname->setVisible(false);
    PopupMenu1->addSeparator();
    Print1 = PopupMenu1->addAction(QStringLiteral("Разпечатай"));
    QFont bold = Print1->font();
    bold.setBold(true);
    Print1->setFont(bold);
    // "Разпечатай" is the default item, drawn in the bold font set just above it.
    PopupMenu1->setDefaultAction(Print1);
    Edit = PopupMenu1->addAction(QStringLiteral("Редактирай"));
    PopupMenu1->addSeparator();
    PrintSelected = PopupMenu1->addAction(QStringLiteral("Разпечатай избраните…"));
    PrintAll = PopupMenu1->addAction(QStringLiteral("Разпечатай всички…"));
    PrintShown = PopupMenu1->addAction(QStringLiteral("Разпечатай показаните…"));
    PopupMenu1->addSeparator();
    RegisterView = PopupMenu1->addAction(QStringLiteral("Регистър…"));
    RegisterPerson = PopupMenu1->addAction(QStringLiteral("Картите на човека…"));
    Leavers = PopupMenu1->addAction(QStringLiteral("Карти на хора извън списъка…"));
    // Shortcuts, named where the operator looks for them.
    Print1->setShortcut(QKeySequence::Print);
    // The editor opens on F2, Return, or keypad Enter.
    Edit->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    for (QAction* action : {Print1, Edit}) {
        action->setShortcutVisibleInContextMenu(true);
        // Each action is added to the grid with a widget-only context. Its keys therefore work
        // only while the grid has the focus, so Enter typed in the search field or the record
        // editor does not open the editor.
        action->setShortcutContext(Qt::WidgetShortcut); // the grid's keys, not the editor's
        StringGrid1->addAction(action);
    }
    // Ctrl+O clicks "Отвори" wherever the focus is in the window.
    Bopen->setShortcut(QKeySequence::Open);
    Bopen->setToolTip(QStringLiteral("Отваря списък или работна книга (Ctrl+O)"));
    Bsave->setToolTip(QStringLiteral("Записва списъка (Ctrl+S: във файла му)"));
    Bprint->setToolTip(QStringLiteral("Отпечатва картата (Ctrl+P в списъка)"));

    Timer1 = new QTimer(this);
    // The auto-repeat of a held nudge button ticks every 50 ms, and Timer1Tag counts the ticks.
    Timer1->setInterval(50);
}

void TForm1::createWiring()
{
    // Each button is connected through on(), so an error its handler raises is shown in the error
    // box rather than escaping the slot.
    const std::pair<QAbstractButton*, void (TForm1::*)()> buttons[] = {
        {Bopen, &TForm1::BopenClick},   {Bsave, &TForm1::BsaveClick},   {Bstart, &TForm1::BstartClick},
        {Bset, &TForm1::BsetClick},     {btn_ok, &TForm1::btn_okClick}, {btn_can, &TForm1::btn_canClick},
    };
    for (auto [button, handler] : buttons)
        on(button, &QAbstractButton::clicked, handler);
    on(Print1, &QAction::triggered, &TForm1::Print1Click);
    on(Edit, &QAction::triggered, &TForm1::EditClick);
    on(PrintSelected, &QAction::triggered, &TForm1::PrintSelectedClick);
    on(PrintAll, &QAction::triggered, &TForm1::PrintAllClick);
    on(RegisterView, &QAction::triggered, &TForm1::RegisterViewClick);
    on(RegisterPerson, &QAction::triggered, &TForm1::RegisterPersonClick);
    on(Leavers, &QAction::triggered, &TForm1::LeaversClick);
    // A change in any of the five record edits runs the same handler.
    for (QLineEdit* edit : recordEdits())
        on(edit, &QLineEdit::textChanged, &TForm1::edt_SNChange);

    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { guarded([this, index] { PageControl1Change(index); }); });
    connect(StringGrid1, &ListGridView::contextPopup, this,
            [this](QPoint pos, QPoint globalPos) { guarded([=, this] { StringGrid1ContextPopup(pos, globalPos); }); });
    connect(StringGrid1, &ListGridView::headerPopup, this,
            [this](int column, QPoint globalPos) { guarded([=, this] { StringGrid1HeaderPopup(column, globalPos); }); });
    on(SortBySurname, &QAction::triggered, &TForm1::sortBySurnameClick);
    // A double click on a row, or on its number, opens its card; one on a column's
    // header does not.
    on(StringGrid1, &QAbstractItemView::doubleClicked, &TForm1::StringGrid1DblClick);
    connect(StringGrid1->verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int section) {
        guarded([=, this] {
            // The section is a row of the view as filtered and sorted. gridRowAt maps it to the
            // grid row, which is made current before the double-click handler runs, as a double
            // click on a cell would do.
            StringGrid1->setCurrentGridRow(StringGrid1->gridRowAt(section));
            StringGrid1DblClick();
        });
    });
    // Escape closes a panel as its close or "Откажи" button does; Enter in the record
    // editor is "Ok".
    Panel1->onEscape = [this] { guarded([this] { BcloseClick(); }); };
    Panel2->onEscape = [this] { guarded([this] { btn_canClick(); }); };
    Panel2->onEnter = [this] { guarded([this] { btn_okClick(); }); };

    // QShortcut's default context is the window, so these keys work wherever the focus is inside
    // it.
    on(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, &TForm1::saveToCurrentFile);
    on(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, &TForm1::focusSearch);
    on(new QShortcut(QKeySequence::Print, this), &QShortcut::activated, &TForm1::printCurrentCard);
    on(PrintShown, &QAction::triggered, &TForm1::PrintShownClick);
    // The rows are chosen again on every change of the search text.
    on(SearchEdit, &QLineEdit::textChanged, &TForm1::chooseShownRows);
    // Qt calls slots in the order they were connected. filterChosen asks for the "Изтичат до…" day
    // first, the problem check starts next, and chooseShownRows then reads the filter with its day
    // already set.
    on(FilterBox, &QComboBox::currentIndexChanged, &TForm1::filterChosen);
    on(FilterBox, &QComboBox::currentIndexChanged, &TForm1::checkRowProblems);
    on(FilterBox, &QComboBox::currentIndexChanged, &TForm1::chooseShownRows);
    connect(registerMarks_, &RegisterMarks::finished, this,
            [this](std::shared_ptr<std::vector<RowMark>> marks, const QString& failure) {
                // The marks come wrapped in a shared pointer and are moved out of it. guarded()
                // runs at once, so capturing by reference outlives no one.
                guarded([&] { issueMarksRead(std::move(*marks), failure); });
            });
    connect(rowProblems_, &RowProblems::progress, this, [this](int done, int total) {
        // For example, "Проверка на редовете… 120 от 800" while the check is running.
        StatusLine->setText(QStringLiteral("Проверка на редовете… %1 от %2").arg(done).arg(total));
    });
    connect(rowProblems_, &RowProblems::finished, this, [this] {
        guarded([this] {
            // The notes reach the model first, and the rows are chosen again because the problem
            // filter reads those notes. A failure of the check is shown in the status line.
            gridModel_->setRowNotes(rowProblems_->notes());
            chooseShownRows();
            if (!rowProblems_->failure().isEmpty())
                showStatus(rowProblems_->failure());
        });
    });
    // Escape empties the search field; Down or Enter takes the keyboard into the grid.
    SearchEdit->installEventFilter(new KeyHandler(SearchEdit, [this](int key) {
        // Escape is taken only while there is text to clear; in an empty field it passes on.
        if (key == Qt::Key_Escape && !SearchEdit->text().isEmpty()) {
            SearchEdit->clear();
            return true;
        }
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // If no row is current and the view has rows, the first row becomes current so that
            // the keyboard lands on a row.
            if (!StringGrid1->currentIndex().isValid() && StringGrid1->model()->rowCount() > 0)
                StringGrid1->setCurrentIndex(StringGrid1->model()->index(0, 0));
            StringGrid1->setFocus();
            return true;
        }
        return false;
    }));
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { guarded([=, this] { sortByColumn(section + 1); }); });
    // When the message time runs out, the record count comes back.
    on(&statusTimer_, &QTimer::timeout, &TForm1::showRecordCount);
    // The count of selected records follows the selection; a message of what was just
    // done stays its few seconds.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // While a message's four seconds run, a selection change leaves the message in place.
        if (!statusTimer_.isActive())
            showRecordCount();
    });
    // The layout panel is wired last, after every control it uses exists.
    createLayoutPanelWiring();
}
