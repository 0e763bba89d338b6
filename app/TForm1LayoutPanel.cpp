// The layout panel: the card preview, printing, and the editor of the card layout.
#include "TForm1.h"

#include "ListGridView.h"
#include "QtSurface.h"
#include "QtText.h"
#include "Widgets.h"

#include "CardDrawing.h"
#include "Cp1251.h"
#include "Charset.h"
#include "FontSpec.h"
#include "LayoutPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Millimetres as the panel shows them: two decimals in the user's number format. The
// 0.1 mm steps leave tiny remainders; one that rounds to zero shows as zero, not "-0.00".
QString millimetres(double value)
{
    // The thousands separator is left out, so 1234.5 shows as a plain "1234,50" or "1234.50" by
    // the locale and not with a group mark.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Example: -0.004 passes the 0.005 test and is formatted as 0.0, giving "0.00"; -0.006 does
    // not pass and shows as "-0.01".
    return locale.toString(std::fabs(value) < 0.005 ? 0.0 : value, 'f', 2);
}

} // namespace

// Connects every layout-panel control to its handler; each Qt connect adds a connection, so
// calling this twice would make each press act twice.
void TForm1::createLayoutPanelWiring()
{
    using output::Nudge;
    // BupClick and Timer1Timer find a button's nudge by searching this table for the sender, so a
    // button left out of it moves nothing.
    nudgeButtons_ = {{{Bup, Nudge::Up},
                      {Bdown, Nudge::Down},
                      {Bright, Nudge::Right},
                      {Bleft, Nudge::Left},
                      {BwigthUp, Nudge::WidthUp},
                      {BwigthDown, Nudge::WidthDown},
                      {BheightUp, Nudge::HeightUp},
                      {BheightDown, Nudge::HeightDown},
                      {BfontUp, Nudge::FontUp},
                      {BfontDown, Nudge::FontDown}}};
    // A held nudge button repeats; a greyed one gets no press, so it never acts.
    for (auto& nudge : nudgeButtons_) {
        // The button pointer is captured by value so the shared handlers know which of the ten
        // buttons fired.
        QPushButton* button = nudge.button;
        // clicked gives the single step on release; pressed arms the repeat timer through
        // BupMouseDown; released stops it through BupMouseUp.
        connect(button, &QPushButton::clicked, this, [this, button] { guarded([=, this] { BupClick(button); }); });
        connect(button, &QPushButton::pressed, this, [this, button] { guarded([=, this] { BupMouseDown(button); }); });
        on(button, &QPushButton::released, &TForm1::BupMouseUp);
    }
    // Member-function pointers let one loop connect the plain click handlers.
    const std::pair<QAbstractButton*, void (TForm1::*)()> buttons[] = {
        {Bprint, &TForm1::BprintClick}, {Bback, &TForm1::BbackClick}, {Bclose, &TForm1::BcloseClick},
        {Bprofile, &TForm1::BprofileClick}, {Bphotos, &TForm1::BphotosClick}, {CheckPhotos, &TForm1::CheckPhotosClick}};
    for (auto [button, handler] : buttons)
        on(button, &QAbstractButton::clicked, handler);
    on(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    on(CBfilds, &QComboBox::activated, &TForm1::CBfildsSelect);
    on(ed_back, &QLineEdit::textChanged, &TForm1::ed_backChange);
    // The closed list tells what its choice means too.
    connect(CBcharset, &QComboBox::currentIndexChanged, this,
            [this](int item) { CBcharset->setToolTip(CBcharset->itemData(item, Qt::ToolTipRole).toString()); });
    on(Efs, &QLineEdit::textChanged, &TForm1::EfsChange);
    // Both size edits share one handler, which reads both edits and reopens the panel.
    for (MillimetreEdit* size : {edt_cardX, edt_cardY})
        on(size, &MillimetreEdit::valueEdited, &TForm1::edt_cardXChange);
    // The combo's row index is handed to the printer list as it is.
    connect(CBprinter, &QComboBox::activated, this,
            [this](int index) { guarded([=, this] { CBprinterSelect(index); }); });
    // Image1MouseDown treats the point as pixels of the preview image when it looks up the element
    // there.
    connect(Image1, &CardImage::pressed, this, [this](QPoint at) { guarded([=, this] { Image1MouseDown(at); }); });
    // The font spec follows the box when the mouse is released on it, after it toggled.
    on(CheckBox4, &MouseReleaseCheckBox::mouseReleased, &TForm1::CheckBox4MouseUp);
    // The artwork's row.
    on(CheckShrink, &QCheckBox::clicked, &TForm1::CheckShrinkClick);
    // editingFinished rather than textChanged, so a half-typed minimum is parsed only on Enter or
    // when the edit loses focus.
    on(EshrinkMin, &QLineEdit::editingFinished, &TForm1::EshrinkMinChange);
    on(Bbackground, &QPushButton::clicked, &TForm1::BbackgroundClick);
    on(BclearBackground, &QPushButton::clicked, &TForm1::BclearBackgroundClick);
    // The code's row.
    on(CBcode, &QComboBox::activated, &TForm1::CBcodeSelect);
    // As with the shrink minimum, the code's field text is parsed only once editing ends.
    on(EcodeField, &QLineEdit::editingFinished, &TForm1::EcodeFieldChange);
    on(CheckCodeBack, &QCheckBox::clicked, &TForm1::CheckCodeBackClick);
}

// ---------------------------------------------------------------------------------
// Opening

void TForm1::StringGrid1DblClick()
{
    // A row with no record (a blank line, or below the list) has no card to show.
    const int row = StringGrid1->currentGridRow();
    // The status line names the grid row that had no record.
    if (!isCardRow(row)) {
        showStatus(QStringLiteral("Ред %1 няма запис за печат").arg(row));
        return;
    }
    // false opens the panel as a preview of this record, not as the layout setup.
    openLayoutPanel(false);
}

void TForm1::BsetClick() { openLayoutPanel(true); }

// setupMode true makes the panel a layout editor; false previews and prints the grid's current
// row. edt_cardXChange passes showCardSize false so the size edits keep what is being typed.
void TForm1::openLayoutPanel(bool setupMode, bool showCardSize)
{
    Panel1->move(200, setupMode ? 40 : 48);
    Panel.SetupMode = setupMode;
    // In setup mode CardRow keeps whatever row it held before.
    if (!setupMode)
        Panel.CardRow = StringGrid1->currentGridRow();
    CheckPhotos->setChecked(printPhotos());
    showPhotoFolder();

    // The printer's and the preview's resolutions are stored in Panel first, since
    // output::imageDpi(Panel) below reads them to turn millimetres into pixels.
    const QPoint printer = platform_.printers.resolution();
    Panel.PrnDpiX = printer.x();
    Panel.PrnDpiY = printer.y();
    Panel.ImgDpiX = Image1->logicalDpiX();
    Panel.ImgDpiY = Image1->logicalDpiY();

    // The geometry is computed from the layout, then fitted into the room panelRoom finds on the
    // screen.
    const output::PanelGeometry geometry = output::fitPanelGeometry(
        output::panelGeometry(Layout, output::imageDpi(Panel), setupMode), setupMode, panelRoom());
    Image1->resize(geometry.image.width, geometry.image.height);
    PreviewArea->resize(geometry.view.width, geometry.view.height);
    // panelHeight_ is the height without the warning and history lines; showPreviewWarnings grows
    // the panel from it.
    panelHeight_ = geometry.clientHeight;
    Panel1->resize(geometry.clientWidth, geometry.clientHeight);
    // The photo is loaded before ImageView because the preview draws photo_, and its box size
    // depends on the resolutions set above.
    loadRecordPhoto();
    showIssueHistory();
    ImageView();

    if (setupMode) {
        GroupBox2->move(GroupBox2->x(), geometry.groupBoxTop);
        GroupBox3->move(GroupBox3->x(), geometry.groupBoxTop);
        // The artwork's row under the sizes; the panel grows by it, nothing else moves.
        const int artworkTop = geometry.groupBoxTop + GroupBox2->height() + 6;
        for (QWidget* control : std::initializer_list<QWidget*> {CheckShrink, EshrinkMin, Bbackground,
                                                                 BclearBackground, LabelBackground})
            control->move(control->x(), artworkTop + (control == CheckShrink ? 2 : 0));
        // The code's row under it.
        const int codeTop = artworkTop + Bbackground->height() + 6;
        for (QWidget* control : std::initializer_list<QWidget*> {LabelCode, CBcode, EcodeField, CheckCodeBack})
            control->move(control->x(), codeTop + (control == LabelCode ? 4 : control == CheckCodeBack ? 2 : 0));
        // The panel only grows to take the code row; a taller fitted geometry keeps its height.
        panelHeight_ = std::max(panelHeight_, codeTop + CBcode->height() + 8);
        Panel1->resize(Panel1->width(), panelHeight_);
        // The size as typed stays while it is the card's ("85," on the way to "85,6").
        for (auto [size, value] : {std::pair {edt_cardX, Layout.CardW}, std::pair {edt_cardY, Layout.CardH}})
            if (showCardSize && (!size->acceptable() || size->value() != value))
                size->setValue(value);
    }
    Panel1->show();
    Panel1->raise();
    // Focus moves into the panel only if it is not already there, so reopening after a size edit
    // keeps the caret in that edit.
    if (!Panel1->isAncestorOf(QApplication::focusWidget()))
        Panel1->setFocus(); // Escape closes it
    fitWindowToPanel();
    // These controls are enabled only in setup mode.
    for (QWidget* control : std::initializer_list<QWidget*> {CBprinter, Bprofile, Efs, CBcharset, Bup, Bright, Bdown, Bleft,
                                                             BwigthUp, BwigthDown, BfontUp, BfontDown})
        control->setEnabled(setupMode);
    GroupBox2->setVisible(setupMode);
    GroupBox3->setVisible(setupMode);
    // Each of these three reads SetupMode and the current slot, so they run after both are
    // settled.
    markSelectedField();
    showArtworkControls();
    showCodeControls();
}

void TForm1::markSelectedField()
{
    // The field list's own list keeps the row last chosen in it; a slot chosen on the
    // preview would leave another marked there.
    QAbstractItemView* list = CBfilds->view();
    // With no current row the index is invalid and scrollTo is skipped.
    const QModelIndex slot = CBfilds->model()->index(CBfilds->currentIndex(), CBfilds->modelColumn());
    list->selectionModel()->setCurrentIndex(slot, QItemSelectionModel::ClearAndSelect);
    if (slot.isValid())
        list->scrollTo(slot);
}

// ---------------------------------------------------------------------------------
// Preview and printing

output::CardTexts TForm1::rowTexts(int row, const std::string& back) const
{
    // Grid columns 1 to FieldColumns of the row fill cells at index c-1; back carries the text for
    // the card's back.
    output::CardTexts texts;
    for (int c = 1; c <= records::ListGrid::FieldColumns; ++c)
        texts.cells[static_cast<std::size_t>(c - 1)] = grid_.cell(c, row);
    texts.back = back;
    return texts;
}

// The back text is turned from the edit's Unicode into the code page the drawing uses.
output::CardTexts TForm1::cardTexts() const { return rowTexts(Panel.CardRow, toCp1251(ed_back->text())); }

// Redraws the preview from nothing: a blank image at the widget's size, a charset check, the card
// drawing, then the warnings collected from all steps.
void TForm1::ImageView()
{
    const output::ImageSize size {Image1->width(), Image1->height()};
    // At least 1x1, so an image exists even before the widget has a size.
    QImage image = QtSurface::previewImage(std::max(size.width, 1), std::max(size.height, 1), Panel.ImgDpiX,
                                           Panel.ImgDpiY);
    // Showing the blank image first means the charset return below leaves an empty preview rather
    // than the previous card.
    Image1->setPixmap(QPixmap::fromImage(image)); // cleared before every drawing
    // With no charset chosen (index -1) nothing is drawn; the warning line is cleared and a
    // message box explains why.
    if (CBcharset->currentIndex() < 0) {
        showPreviewWarnings({});
        previewMessage(QString::fromLatin1(layout::InvalidCharsetMessage));
        return;
    }
    QStringList warnings;
    output::SideArt art;
    art.background = previewBackground().image.get();
    art.shrink = artwork_.shrink;
    {
        QPainter painter(&image);
        QtSurface surface(painter, palette().color(QPalette::WindowText));
        output::drawPreview(surface, Layout, Panel, selectedCharset(), cardTexts(), CBfilds->currentIndex(),
                            [&warnings](const std::string& warning) {
                                // Warnings arrive in the card's code page with CR-LF breaks; each
                                // becomes one Unicode line, since the warning label separates
                                // warnings by line.
                                warnings << fromCp1251(warning).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
                            },
                            photo_.photo.get(), art, &code_);
    }
    // previewBackground returns the cached load, so this second call reads no file.
    if (const BackgroundLoad& background = previewBackground(); !background.loaded() && !background.reason.empty())
        warnings << fromCp1251(output::backgroundWarning(output::showsBack(Panel),
                                                         cp1251::fromUtf8(artwork_.backgrounds[Panel.BackSide == 1]),
                                                         cp1251::fromUtf8(background.reason)));
    // A photo warning is added only for a record, since setup mode loads no photo.
    if (!Panel.SetupMode) {
        if (const std::string warning = photoWarning(photo_); !warning.empty())
            warnings << fromCp1251(warning);
    }
    Image1->setPixmap(QPixmap::fromImage(image));
    showPreviewWarnings(warnings);
}

// Caches the background by a key of file and preview size, e.g. "card.png\n400x250"; a change of
// side, file or size reads the file again at the new size. An empty file name yields an empty load
// with no reason, so no warning follows.
const BackgroundLoad& TForm1::previewBackground()
{
    const std::string& file = artwork_.backgrounds[output::showsBack(Panel) ? 1 : 0];
    const QSize size = Image1->size();
    const std::string key = file + '\n' + std::to_string(size.width()) + 'x' + std::to_string(size.height());
    if (key != previewBackgroundKey_) {
        previewBackgroundKey_ = key;
        previewBackground_ = file.empty() ? BackgroundLoad {} : loadBackground(std::filesystem::u8path(file), size);
    }
    return previewBackground_;
}

void TForm1::showPreviewWarnings(const QStringList& warnings)
{
    // A line under the preview, never a box: typing goes on into the back text, and
    // the preview stays drawn.
    LabelWarning->setText(warnings.join(QLatin1Char('\n')));
    // A label with no warnings is hidden, so the loop below skips it and the history moves up.
    LabelWarning->setVisible(!warnings.isEmpty());
    // The warnings, then the record's cards in the register.
    int height = panelHeight_;
    int top = PreviewArea->geometry().bottom() + 5;
    // Visible lines stack below the preview 5 pixels apart, each as tall as its wrapped text
    // needs.
    for (QLabel* line : {LabelWarning, LabelHistory}) {
        if (line->isHidden())
            continue;
        // The width leaves the same margin on the right as the preview has on the left.
        const int width = Panel1->width() - 2 * PreviewArea->x();
        line->setGeometry(PreviewArea->x(), top, width, line->heightForWidth(width));
        top = line->geometry().bottom() + 5;
        height = std::max(height, line->geometry().bottom() + 8);
    }
    // The window is refitted only when the panel's height actually changed.
    if (height != Panel1->height()) {
        Panel1->resize(Panel1->width(), height);
        fitWindowToPanel();
    }
}

// ---------------------------------------------------------------------------------
// The window around the panel

namespace {

// The window's size when the layout panel needs no more.
constexpr QSize BaseWindowSize {792, 524};

} // namespace

// Returns the page's top-left in window coordinates.
QPoint TForm1::pageOrigin() const
{
    // Before the window is first shown its pages have no places yet.
    if (PageControl1->isVisible())
        return TabSheet2->mapTo(this, QPoint(0, 0));
    // Fallback estimate: the tab bar's hinted height plus a 2-pixel frame.
    return PageControl1->pos() + QPoint(2, PageControl1->tabBar()->sizeHint().height() + 2);
}

// Example: a free area of 1920x1040 with a 16x39 frame and the window at offset 8,0 gives
// 1896x1001. The result is never smaller than BaseWindowSize, even on a small screen.
QSize TForm1::largestWindowSize() const
{
    // The screen's free area, less the window's frame and the window's own offset.
    const QRect free = screen()->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QPoint offset = frameGeometry().topLeft() - free.topLeft();
    return (free.size() - frame - QSize(std::max(0, offset.x()), std::max(0, offset.y())))
        .expandedTo(BaseWindowSize);
}

// The room is the largest window less the panel's top-left and a 6-pixel margin.
output::ImageSize TForm1::panelRoom() const
{
    const QPoint panelTopLeft = pageOrigin() + Panel1->pos();
    const QSize room = largestWindowSize() - QSize(panelTopLeft.x() + 6, panelTopLeft.y() + 6);
    return {room.width(), room.height()};
}

// Every panel open, close and warning change ends here so the window matches the panel.
void TForm1::fitWindowToPanel()
{
    // The window grows to hold the panel, up to the screen, and shrinks back after it.
    QSize wanted = BaseWindowSize;
    if (!Panel1->isHidden()) {
        const QPoint panelEnd = pageOrigin() + Panel1->geometry().bottomRight();
        // Example: a panel ending at 950,700 asks for 957x707, raised to at least 792x524 and cut
        // to the largest window size.
        wanted = wanted.expandedTo(QSize(panelEnd.x() + 7, panelEnd.y() + 7)).boundedTo(largestWindowSize());
    }
    if (wanted == size())
        return;
    // A fixed size keeps the user from resizing; the page control follows, one pixel wider and 35
    // pixels shorter than the window.
    setFixedSize(wanted);
    PageControl1->resize(wanted.width() + 1, wanted.height() - 35);
}

void TForm1::previewMessage(const QString& text)
{
    // A held nudge button stops repeating first: its release would go to the message
    // box, and every further tick would open another box over it.
    BupMouseUp();
    // The message box is modal, so the preview's redraw waits until it is closed.
    platform_.dialogs.message(this, Dialogs::Icon::None, text);
}

// ---------------------------------------------------------------------------------
// Editing the layout

void TForm1::CBfildsSelect()
{
    // -1 when the combo has no current row.
    const int slot = CBfilds->currentIndex();
    if (slot < 0)
        return;
    const bool codeSelected = slot == output::CodeElement;
    if (codeSelected) {
        // The code's box is computed from Layout and code_ rather than stored per slot; as it has
        // no font, the font size edit is emptied.
        const layout::CodeBox box = layout::codeBox(Layout, code_);
        Ex->setText(millimetres(box.x));
        Ey->setText(millimetres(box.y));
        Ew->setText(millimetres(box.width));
        Eh->setText(millimetres(box.height));
        Efs->clear();
        CheckBox4->setChecked(false);
    } else {
        Ex->setText(millimetres(Layout.FieldX[slot]));
        Ey->setText(millimetres(Layout.FieldY[slot]));
        Ew->setText(millimetres(Layout.FieldW[slot]));
        Eh->setText(millimetres(Layout.FieldH[slot]));
        // The font spec is split into the point size for the edit and the bold flag for the box.
        Efs->setText(QString::number(layout::fontPointSize(Layout.FieldFont[slot])));
        CheckBox4->setChecked(layout::fontBoldBoxTicked(Layout.FieldFont[slot]));
    }
    // A code has no font.
    CheckBox4->setEnabled(!codeSelected);
    for (QWidget* font : {BfontUp, BfontDown})
        font->setEnabled(Panel.SetupMode && !codeSelected);
    // The side shown follows the element chosen: the code's own back flag, or whether the slot is
    // the back slot. The back-text edit shows only when previewing a record.
    if (codeSelected ? code_.back : slot == layout::BackSlot) {
        Panel.BackSide = 1;
        if (!Panel.SetupMode)
            ed_back->show();
    } else {
        Panel.BackSide = 0;
        ed_back->hide();
    }
    // Each selection refreshes the list mark, the folder label (hidden while the back edit shows),
    // the artwork controls and the preview.
    markSelectedField();
    showPhotoFolder();
    showArtworkControls();
    ImageView();
}

void TForm1::Image1MouseDown(QPoint pos)
{
    // elementAt maps the preview pixel to an element on the side shown; -1 means nothing is there
    // and the selection stays.
    const int slot = output::elementAt(Layout, code_, Panel.BackSide == 1, pos.x(), pos.y(), output::imageDpi(Panel));
    if (slot < 0)
        return;
    // setCurrentIndex does not emit activated, so CBfildsSelect is called by hand.
    CBfilds->setCurrentIndex(slot);
    CBfildsSelect();
}

void TForm1::BupClick(QPushButton* sender)
{
    // Applies the sender's nudge to the selected element; a sender not in the table changes
    // nothing but still refreshes.
    const int slot = CBfilds->currentIndex();
    if (slot < 0)
        return;
    for (const auto& nudge : nudgeButtons_) {
        if (nudge.button != sender)
            continue;
        if (slot == output::CodeElement)
            output::applyCodeNudge(code_, Layout, nudge.nudge);
        else
            output::applyNudge(Layout, slot, nudge.nudge);
    }
    // CBfildsSelect rewrites the position edits with the moved values and redraws the preview.
    CBfildsSelect();
}

void TForm1::BupMouseDown(QPushButton* sender)
{
    // Marks the pressed button held and restarts the tick count at zero; the first step still
    // comes from clicked on release.
    for (auto& nudge : nudgeButtons_)
        if (nudge.button == sender)
            nudge.held = true;
    Timer1Tag = 0;
    Timer1->start();
}

void TForm1::Timer1Timer()
{
    // Each tick counts up; repeatsOnTick decides from the nudge and the count whether this tick
    // steps, and a button greyed while held is skipped.
    ++Timer1Tag;
    for (const auto& nudge : nudgeButtons_)
        if (nudge.held && nudge.button->isEnabled() && output::repeatsOnTick(nudge.nudge, Timer1Tag))
            BupClick(nudge.button);
}

void TForm1::BupMouseUp()
{
    // Stops the repeat for every button at once; previewMessage calls this too before opening a
    // box.
    Timer1->stop();
    Timer1Tag = 0;
    for (auto& nudge : nudgeButtons_)
        nudge.held = false;
}

void TForm1::CheckBox4MouseUp()
{
    const int slot = CBfilds->currentIndex();
    // A slot outside the field slots has no font spec and is left alone.
    if (slot < 0 || slot >= layout::SlotCount)
        return;
    // Only the bold part of the slot's font spec changes; its size is kept.
    Layout.FieldFont[slot] = layout::fontApplyBoldBox(Layout.FieldFont[slot], CheckBox4->isChecked());
    ImageView();
}

void TForm1::BbackClick()
{
    // Toggles between front (0) and back (1).
    Panel.BackSide = Panel.BackSide == 1 ? 0 : 1;
    if (Panel.BackSide == 1) {
        if (!Panel.SetupMode)
            ed_back->show();
    } else {
        ed_back->hide();
    }
    showPhotoFolder();
    showArtworkControls();
    ImageView();
}

void TForm1::ed_backChange()
{
    // The back text is stored as UTF-8 from toStdString, not in the card's code page used for
    // drawing.
    options_.set(layout::BackTextOption, ed_back->text().toStdString()); // kept for the next run
    ImageView();
}

void TForm1::EfsChange() { ImageView(); }

// Reads both size edits and reopens the panel in setup mode so the geometry follows the new card
// size.
void TForm1::edt_cardXChange()
{
    // A size edit whose text is no size keeps the card's size, and says why.
    if (edt_cardX->acceptable())
        Layout.CardW = edt_cardX->value();
    if (edt_cardY->acceptable())
        Layout.CardH = edt_cardY->value();
    // showCardSize false keeps the typed text in both edits.
    openLayoutPanel(true, false);
}

void TForm1::CBprinterSelect(int index) { platform_.printers.select(index); }

// ---------------------------------------------------------------------------------
// The photo folder

std::filesystem::path TForm1::photoFolder() const { return options_.get(layout::PhotoFolderOption); }

// Only the exact text "1" counts as on; CheckPhotosClick writes "1" or "0".
bool TForm1::printPhotos() const { return options_.get(layout::PrintPhotosOption) == "1"; }

// Clears the last photo first, so setup mode or an empty folder leaves no photo drawn.
void TForm1::loadRecordPhoto()
{
    // Read once as the panel opens for a record, at the size of its box on the preview.
    photo_ = {};
    const std::filesystem::path folder = photoFolder();
    if (Panel.SetupMode || folder.empty())
        return;
    // Example: a box from left 10 to right 110 and top 20 to bottom 150 loads the photo at
    // 100x130; a zero-width box still asks for 1 pixel.
    const output::FieldBox box = output::fieldBox(Layout, layout::PhotoSlot, output::imageDpi(Panel));
    // The photo is looked up by the text in the record's first column.
    photo_ = loadPhoto(folder, grid_.cell(1, Panel.CardRow),
                       QSize(std::max(1, box.right - box.left), std::max(1, box.bottom - box.top)));
}

void TForm1::BphotosClick()
{
    const std::optional<QString> chosen = platform_.dialogs.chooseFolder(
        this, QStringLiteral("Папка със снимки"), QFile::decodeName(photoFolder().c_str()));
    // A cancelled dialog keeps the folder and the photo as they were.
    if (!chosen)
        return;
    options_.set(layout::PhotoFolderOption, localPath(*chosen));
    showPhotoFolder();
    loadRecordPhoto();
    ImageView();
}

void TForm1::showPhotoFolder()
{
    const QString folder = QFile::decodeName(photoFolder().c_str());
    // A path ending in a separator has an empty file name, so the whole path is shown instead.
    const QString name = QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName();
    LabelPhotos->setText(LabelPhotos->fontMetrics().elidedText(name, Qt::ElideMiddle, LabelPhotos->width()));
    LabelPhotos->setToolTip(folder);
    Bphotos->setToolTip(folder.isEmpty() ? QStringLiteral("Папка със снимки")
                                         : QStringLiteral("Папка със снимки: %1").arg(folder));
    // The label is hidden whenever the back-text edit is visible, and when no folder is set.
    LabelPhotos->setVisible(!folder.isEmpty() && ed_back->isHidden());
}

// ---------------------------------------------------------------------------------
// The artwork: texts that shrink to fit, and the sides' backgrounds

void TForm1::showArtworkControls()
{
    // Visible only in setup mode; the shrink box applies to the current slot, the background to
    // the side shown.
    const bool shown = Panel.SetupMode;
    for (QWidget* control : std::initializer_list<QWidget*> {CheckShrink, EshrinkMin, Bbackground, BclearBackground,
                                                             LabelBackground})
        control->setVisible(shown);
    const int slot = CBfilds->currentIndex();
    // Shrinking is offered only for text slots, so the photo slot and any index outside the field
    // slots get the box disabled and unticked.
    const bool text = slot >= 0 && slot < layout::SlotCount && slot != layout::PhotoSlot;
    CheckShrink->setEnabled(text);
    CheckShrink->setChecked(text && artwork_.shrink.bySlot[static_cast<std::size_t>(slot)]);
    // The minimum is shown with a decimal comma whatever the locale.
    EshrinkMin->setText(QString::fromStdString(layout::halfPointsText(artwork_.shrink.minimumHalfPoints))
                            .replace(QLatin1Char('.'), QLatin1Char(',')));
    const bool back = output::showsBack(Panel);
    const QString file = QString::fromStdString(artwork_.backgrounds[back ? 1 : 0]);
    const QString side = back ? QStringLiteral("гърба") : QStringLiteral("лицето");
    Bbackground->setToolTip(file.isEmpty() ? QStringLiteral("Фон на %1").arg(side)
                                           : QStringLiteral("Фон на %1: %2").arg(side, file));
    // Clearing is possible only when the side has a file.
    BclearBackground->setEnabled(!file.isEmpty());
    LabelBackground->setText(LabelBackground->fontMetrics().elidedText(
        file.isEmpty() ? QStringLiteral("без фон") : QFileInfo(file).fileName(), Qt::ElideMiddle,
        LabelBackground->width()));
    LabelBackground->setToolTip(file);
}

void TForm1::artworkChanged()
{
    // Every artwork edit passes here: artwork_ is written into cardOptions_ before the controls
    // and the preview are refreshed from it.
    layout::setCardArtwork(cardOptions_, artwork_);
    showArtworkControls();
    ImageView();
}

void TForm1::CheckShrinkClick()
{
    const int slot = CBfilds->currentIndex();
    if (slot < 0 || slot >= layout::SlotCount)
        return;
    artwork_.shrink.bySlot[static_cast<std::size_t>(slot)] = CheckShrink->isChecked();
    artworkChanged();
}

void TForm1::EshrinkMinChange()
{
    // A size that is none keeps the one there was, shown again.
    if (const auto minimum = layout::parseShrinkMinimum(EshrinkMin->text().toStdString()))
        artwork_.shrink.minimumHalfPoints = *minimum;
    // If parsing failed, artworkChanged rewrites the edit from artwork_, which brings back the old
    // minimum.
    artworkChanged();
}

void TForm1::BbackgroundClick()
{
    const std::size_t side = output::showsBack(Panel) ? 1 : 0;
    const QString current = QString::fromStdString(artwork_.backgrounds[side]);
    const auto chosen = platform_.dialogs.openFile(
        this, {QStringLiteral("Изображения (*.png *.jpg *.jpeg *.svg)"),
               current.isEmpty() ? lastFolder() : QFileInfo(current).absolutePath()});
    if (!chosen)
        return;
    // Stored as UTF-8, which previewBackground reads back through u8path.
    artwork_.backgrounds[side] = chosen->toStdString();
    artworkChanged();
}

void TForm1::BclearBackgroundClick()
{
    artwork_.backgrounds[output::showsBack(Panel) ? 1 : 0].clear();
    artworkChanged();
}

// ---------------------------------------------------------------------------------
// The code on the card

void TForm1::showCodeControls()
{
    for (QWidget* control : std::initializer_list<QWidget*> {LabelCode, CBcode, EcodeField, CheckCodeBack})
        control->setVisible(Panel.SetupMode);
    // findData gives -1 for a symbology not in the combo, leaving no selection.
    CBcode->setCurrentIndex(CBcode->findData(static_cast<int>(code_.symbology)));
    EcodeField->setText(QString::fromStdString(code_.field));
    CheckCodeBack->setChecked(code_.back);
}

void TForm1::codeChanged()
{
    // Card.ini's options take code_ when the settings are written.
    showCodeControls();
    // When the code is selected its box and side may have moved, so the full selection refresh
    // runs; otherwise a redraw is enough.
    if (CBfilds->currentIndex() == output::CodeElement)
        CBfildsSelect(); // its box, and the side it is on
    else
        ImageView();
}

void TForm1::CBcodeSelect()
{
    // The combo's item data holds each symbology's integer value.
    code_.symbology = static_cast<layout::Symbology>(CBcode->currentData().toInt());
    codeChanged();
}

void TForm1::EcodeFieldChange()
{
    // A text that names no field keeps the fields there were, shown again.
    if (const auto field = layout::parseCodeField(EcodeField->text().toStdString()))
        code_.field = *field;
    // A failed parse is undone on screen by showCodeControls, which rewrites the edit from code_.
    codeChanged();
}

void TForm1::CheckCodeBackClick()
{
    code_.back = CheckCodeBack->isChecked();
    codeChanged();
}

void TForm1::CheckPhotosClick() { options_.set(layout::PrintPhotosOption, CheckPhotos->isChecked() ? "1" : "0"); }

void TForm1::BcloseClick()
{
    hidePanel(Panel1);
    // With the panel hidden the window asks no room for it and shrinks back to BaseWindowSize.
    fitWindowToPanel();
}

void TForm1::hidePanel(QWidget* panel)
{
    // Focus moves to the grid first when it is inside the panel, so it does not stay on a hidden
    // widget.
    if (panel->isAncestorOf(QApplication::focusWidget()))
        StringGrid1->setFocus();
    panel->hide();
}
