// The window: its making, start-up and closing, and the error guard of its handlers.
#include "TForm1.h"

#include "ListGridView.h"
#include "QtText.h"

#include "CardOptions.h"
#include "SettingsFiles.h"
#include "SettingsFolder.h"
#include "PrinterProfile.h"

#include <QFile>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include <exception>

// appDir becomes the program folder; the second settings folder is left empty.
TForm1::TForm1(Platform platform, QString appDir, QWidget* parent)
    : TForm1(platform, layout::SettingsFolders {localPath(appDir), {}}, parent)
{
}

TForm1::TForm1(Platform platform, layout::SettingsFolders settingsFolders, QWidget* parent)
    : QWidget(parent), platform_(platform), settingsFolders_(std::move(settingsFolders))
{
    setWindowTitle(QStringLiteral("Morvel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(792, 524);
    // The register's work runs one task at a time, in order, and the destructor waits for that
    // pool.
    registerWork_.setMaxThreadCount(1);
    // The controls are made before the wiring connects them and before FormCreate fills them from
    // the settings.
    createControls();
    createWiring();
    setShownFile({});
    FormCreate();
    showRecordCount();
}

TForm1::~TForm1()
{
    // The register's questions end within its time limit; their answers are dropped.
    registerWork_.waitForDone();
}

// Only std::exception is caught and shown as an error box; the result tells the caller whether the
// handler ran to its end.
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

// ---------------------------------------------------------------------------------
// Start-up and closing

void TForm1::FormCreate()
{
    move(2, 2);

    // The grid holds Windows-1251 text, so the UTF-8 literals are converted; the first header also
    // becomes the corner text.
    std::array<std::string, records::ListGrid::ColumnCount> headers;
    const char* headerTexts[] = {" №", " Сл. №", "  Длъжност", "  Служба", "  Име Фамилия", "  Дата"};
    for (int c = 0; c < records::ListGrid::ColumnCount; ++c)
        headers[c] = cp1251::fromUtf8(headerTexts[c]);
    grid_.setHeaders(headers);
    StringGrid1->setCornerText(fromCp1251(headers[0]));
    gridModel_->gridChanged();
    gridModel_->headerDataChanged(Qt::Horizontal, 0, records::ListGrid::FieldColumns - 1);
    StringGrid1->setCurrentGridRow(1, false); // current, but not highlighted while empty

    std::vector<std::string> warnings; // settings files that cannot be read, values out of bounds
    // A failure partway through ends the rest of the loading with an error box, but any warnings
    // gathered before it are still shown below.
    guarded([&] {
        CBprinter->addItems(platform_.printers.names());
        AppDir = QFile::decodeName(settingsFolders_.program.c_str());
        SettingsDir = QFile::decodeName(layout::settingsReadFolder(settingsFolders_).c_str());

        std::vector<std::string> charsetItems, printerItems;
        // The combo items go to loadSettings in Windows-1251, and the indexes it returns through
        // prefs are set back on the same combos.
        for (int i = 0; i < CBcharset->count(); ++i)
            charsetItems.push_back(toCp1251(CBcharset->itemText(i)));
        for (int i = 0; i < CBprinter->count(); ++i)
            printerItems.push_back(toCp1251(CBprinter->itemText(i)));

        options_ = layout::loadOptions(localPath(SettingsDir));
        layout::CardOptions card = layout::loadCardOptions(localPath(SettingsDir));
        cardOptions_ = std::move(card.options);
        code_ = card.code;
        artwork_ = card.artwork;
        warnings.insert(warnings.end(), card.warnings.begin(), card.warnings.end());
        {
            const QSignalBlocker quiet(ed_back); // no panel to draw yet
            ed_back->setText(QString::fromStdString(options_.get(layout::BackTextOption)));
        }
        // An unreadable printer profiles file is only a warning, and the rest of start-up goes on.
        try {
            profiles_ = layout::readPrinterProfiles(localPath(SettingsDir));
        } catch (const std::exception& e) {
            warnings.push_back(std::string(e.what()) + ": the printers print without their profiles");
        }
        const std::vector<std::string> bounds = layout::loadSettings(localPath(SettingsDir), charsetItems, printerItems, Layout,
                                        [this](const layout::PreferencesRead& prefs) {
                                            CBcharset->setCurrentIndex(prefs.charsetItem);
                                            CBprinter->setCurrentIndex(prefs.printerItem);
                                            // When the saved printer is found, it is selected;
                                            // otherwise Efs is cleared.
                                            if (prefs.found)
                                                platform_.printers.select(prefs.printerItem);
                                            else
                                                Efs->clear();
                                        });
        warnings.insert(warnings.end(), bounds.begin(), bounds.end());
    });
    // What could not be read, and values out of bounds replaced by their defaults: said
    // once, after the window shows.
    if (!warnings.empty())
        QTimer::singleShot(0, this, [this, warnings] {
            QStringList lines;
            for (const std::string& warning : warnings)
                lines << QString::fromUtf8(warning);
            platform_.dialogs.message(this, Dialogs::Icon::Information, lines.join(QLatin1Char('\n')));
        });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing is refused during an import, and when the settings cannot be written and the
    // operator keeps the program open.
    if (importing_ || !saveSettingsOrCloseAnyway()) {
        event->ignore();
        return;
    }
    recordText(); // what was typed on the editor page counts
    if (unsavedWork()) {
        // Yes keeps the changes: it saves them.
        switch (platform_.dialogs.ask(this, QStringLiteral("Направили сте промяна. Искате ли тя да бъде запомнена?"),
                                      Dialogs::Buttons::YesNoCancel, Dialogs::Answer::Yes)) {
        case Dialogs::Answer::Yes: {
            // The edits are kept: a cancelled or failed save leaves the window open.
            bool saved = false;
            // An exception from saveRecords is shown as an error and counts as not saved, so the
            // window stays open.
            guarded([this, &saved] { saved = saveRecords(); });
            if (!saved) {
                event->ignore();
                return;
            }
            break;
        }
        case Dialogs::Answer::No:
            break;
        case Dialogs::Answer::Cancel: // everything stays as it was
            event->ignore();
            return;
        }
    }
    event->accept();
}

bool TForm1::saveSettingsOrCloseAnyway()
{
    try {
        // The callback writes into the folder that writeSettingsFolder picks; the folder it
        // returns becomes SettingsDir for later reads.
        const std::filesystem::path written = layout::writeSettingsFolder(settingsFolders_, [this](const auto& dir) {
            layout::saveSettings(dir, toCp1251(CBcharset->currentText()), Layout, toCp1251(CBprinter->currentText()));
            layout::saveOptions(dir, options_);
            // Card.ini only once there is something to keep in it.
            if (code_ != layout::CodeSettings {} || !cardOptions_.values.empty()
                || std::filesystem::exists(dir / layout::CardOptionsFileName)) {
                layout::setCodeSettings(cardOptions_, code_);
                layout::saveOptions(dir, cardOptions_, layout::CardOptionsFileName);
            }
            // An existing printers file is rewritten even when the profiles are empty, so removed
            // profiles do not come back from the old file.
            if (!profiles_.empty() || std::filesystem::exists(dir / layout::PrintersFileName))
                layout::savePrinterProfiles(dir, profiles_);
        });
        SettingsDir = QFile::decodeName(written.c_str());
        return true;
    } catch (const std::exception& e) {
        // Closing is never impossible: the operator may give up the settings.
        return platform_.dialogs.ask(this,
                                     QStringLiteral("Настройките не могат да бъдат записани:\n%1\n\n"
                                                    "Да се затвори ли програмата без тях?")
                                         .arg(QString::fromUtf8(e.what())),
                                     Dialogs::Buttons::YesNo, Dialogs::Answer::No)
            == Dialogs::Answer::Yes;
    }
}
