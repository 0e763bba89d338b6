// The name normalisation pass ("Старт") and the record editor.
#include "TForm1.h"

#include "ListGridView.h"
#include "QtText.h"

#include "NamePass.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

void TForm1::BstartClick()
{
    if (importing_)
        return;
    // What was typed on the editor page counts as a change; the rows of an import that
    // the pass starts from are none.
    const records::RecordText& list = recordText();
    const bool fromList = RecordFile.isEmpty() && passSource_;
    if (unsaved_ == Unsaved::Changes && !(fromList && list == *passSource_)
        && platform_.dialogs.ask(this,
                                 QStringLiteral("Списъкът има промени, които не са записани.\n"
                                                "\"Старт\" чете файла отново и те ще се загубят. Да продължи ли?"),
                                 Dialogs::Buttons::YesNo, Dialogs::Answer::No)
            != Dialogs::Answer::Yes)
        return;
    // The pass starts again from the record file on disk (a failed read changes
    // nothing), or from the list as an import left it when it is in no file of its own.
    if (RecordFile.isEmpty() && !passSource_) {
        platform_.dialogs.message(this, Dialogs::Icon::Information,
                                  QStringLiteral("Списъкът не е в никой файл, който \"Старт\" да прочете отново."));
        return;
    }
    const records::RecordText file = RecordFile.isEmpty() ? *passSource_ : records::loadRecordFile(localPath(RecordFile));
    records::NamePassOptions options;
    options.clearExtraWords = CheckBox1->isChecked();
    options.titleSpace = CheckBox2->isChecked();
    options.middleInitial = CheckBox3->isChecked();
    records::RecordText text = records::namePass(file, options);
    Panel2->hide(); // its row may no longer hold the record it showed
    replaceRecordText(std::move(text));
    setUnsaved(Unsaved::PassResult); // made again from the file at any time
    LoadSG();
    showStatus(QStringLiteral("Имената са подредени: %1 реда").arg(recordText_.count()));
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
    edt_SN->setFocus(); // Enter is "Ok", Escape "Откажи"
}

void TForm1::edt_SNChange() { editedMark_ = 1; }

void TForm1::btn_okClick()
{
    if (importing_)
        return;
    if (editedMark_ != 1) {
        hidePanel(Panel2);
        return;
    }
    setUnsaved(Unsaved::Changes);
    const auto edits = recordEdits();
    std::string line;
    for (int c = 1; c <= records::ListGrid::FieldColumns; ++c) {
        const std::string field = toCp1251(edits[c - 1]->text());
        grid_.setCell(c, editedRow_, field);
        if (c > 1)
            line += ';';
        line += field;
    }
    records::RecordText& text = recordTextToChange();
    const std::size_t index = static_cast<std::size_t>(editedRow_ - 1);
    if (index < text.count()) {
        text.replaceLine(index, line);
        recordTextChanged();
        gridModel_->gridChanged();
    } else {
        // A record typed on a row past the last one becomes the next record line, as if
        // typed on the editor page: into the final empty line when the text ends with a
        // line break, after a new one when it does not; no line break follows it.
        const std::size_t next = text.count();
        text.replaceLine(next, line);
        if (text.count() == next)
            text.appendLine(line);
        recordTextChanged();
        LoadSG();
    }
    hidePanel(Panel2);
}

void TForm1::btn_canClick() { hidePanel(Panel2); }
