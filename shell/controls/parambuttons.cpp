/*
 * Implements the buttons that act on a parameter-record list beside its grid. The button type
 * decides what Click does, which caption it shows and whether it has a drop-down menu. SetParams
 * and SetButtonType rebuild the menu before RefreshState attaches it. Every action finds the
 * active record through the source's active row, which counts from 1, and ends by sending a
 * message so the grid and the other buttons update. Saving actions run inside a bracket on the
 * record's connection and show an AbortError as a message instead of passing it on.
 */
#include "shell/controls/parambuttons.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "global/sharedlists.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramrecord.h"
#include "rights/recordrights.h"

#include <QMenu>

namespace beacon {

TKobParamButton::TKobParamButton(QWidget* parent) : TDDButton(parent)
{
    // A mouse click runs the type's action through Click, so the veto hook and the finishing
    // message apply to it too.
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TKobParamButton::SetParams(TQDMParametryList* list)
{
    LinkParams(list);
    // Menus are built before RefreshState, which hands the freshly built menu to the drop-down.
    BuildMenus();
    RefreshState();
}

void TKobParamButton::SetButtonType(TKobButtonType type)
{
    m_type = type;
    BuildMenus();
    RefreshState();
}

bool TKobParamButton::HasRecords() const
{
    return m_params && m_params->Count() > 0;
}

TQDMParametryItem* TKobParamButton::ActiveRecord() const
{
    return RecordOfRow(m_source ? m_source->ActiveRow() : 0);
}

void TKobParamButton::RefreshState()
{
    // Indexed by the button type, with one caption for each type before btOther. btOther is never
    // used as an index and keeps the caption the window gives it.
    static const char* const captions[] = {"přidat", "odstranit", "upravit", "vybrat...", "zvýraznění...", "Označit"};
    if (m_type != btOther)
        setText(QString::fromUtf8(captions[m_type]));
    if (m_type == btChoice) {
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    }
    // Only the mark and colour types get the menu, and the other typed buttons have their
    // drop-down removed.
    if (m_type != btOther)
        SetDropDownMenu(m_type == btSelect || m_type == btColor ? m_menu : nullptr);
    // Marking has its own click (toggle the mark) besides the menu.
    SetSplit(m_type == btSelect);
    // Add is always enabled, and btOther keeps whatever state the window sets. The other types
    // need at least one record, a rule applied only once a list is linked.
    if (m_type != btAdd && m_type != btOther && m_params)
        setEnabled(HasRecords());
}

void TKobParamButton::BuildMenus()
{
    // Only the mark and colour types have menus. The colour list is read again on every rebuild,
    // with `own` kept alive until the function ends alongside `values`.
    if (m_type != btSelect && m_type != btColor)
        return;
    m_colours.clear();
    std::unique_ptr<TListCache> own;
    const TQDMCisvalList* values = CodeListValues(CodeList::Colours, m_params ? m_params->Connection() : nullptr, own);
    for (int i = 0; values && i < values->Count(); ++i)
        m_colours.emplace_back(values->GetValue(i)->Value(), values->GetValue(i)->Caption());
    // The previous menu is deleted and replaced, so actions bound to old colours disappear with
    // it.
    delete m_menu;
    m_menu = new QMenu(this);
    if (m_type == btColor) {
        for (const auto& [value, caption] : m_colours)
            m_menu->addAction(caption, this, [this, value = value] { SetColour(value); });
        return;
    }
    QAction* toggle = m_menu->addAction(QStringLiteral("o(d)značit"), this, [this] {
        ToggleMark();
        // The cursor moves on to the next row, so Insert marks row after row.
        if (m_source && m_params && m_source->ActiveRow() < m_params->Count()) {
            m_source->SetActiveRow(m_source->ActiveRow() + 1);
            Send(ksmActiveRow);
        }
    });
    // Insert on the toggle entry gives the keyboard a way to mark row after row.
    toggle->setShortcut(Qt::Key_Insert);
    m_menu->addAction(QStringLiteral("změnit vše"), this, [this] { InvertMarks(); });
    m_menu->addAction(QStringLiteral("označit vše"), this, [this] { MarkAll(); });
    m_menu->addAction(QStringLiteral("označit hledáním"), this, [this] {
        const std::optional<QString> word = Ui().InputText(QStringLiteral("Označit řádky s hledaným slovem"),
                                                           QStringLiteral("slovo"), QStringLiteral("hledané slovo"));
        // A cancelled input gives no value, and then nothing is marked.
        if (word)
            MarkBySearch(*word);
    });
    QMenu* byColour = m_menu->addMenu(QStringLiteral("označit barvu"));
    for (const auto& [value, caption] : m_colours)
        byColour->addAction(caption, this, [this, value = value] { MarkByColour(value); });
}

void TKobParamButton::Click()
{
    // The hook can veto by leaving a record here, and the finishing message and refresh run
    // anyway.
    TQDMParametryItem* vetoed = nullptr;
    if (OnButtonClick)
        OnButtonClick(vetoed, m_type);
    if (!vetoed) {
        try {
            switch (m_type) {
            case btAdd: Add(); break;
            case btDelete: Delete(); break;
            case btEdit: Edit(); break;
            case btSelect: ToggleMark(); break;
            case btChoice:
                if (AppContext* context = CurrentAppContext())
                    context->SetSetting(QStringLiteral("select"),
                                        QString::number((m_source ? m_source->ActiveRow() : 0) - 1));
                if (OnChoice)
                    OnChoice();
                break;
            case btColor:
            case btOther:
                break;
            }
        } catch (const AbortError& e) {
            Ui().ShowMessage(e.message());
        }
    }
    Send(ksmButtonDone);
    RefreshState();
}

void TKobParamButton::Add()
{
    TKOBLinker* linker = CurrentLinker();
    if (!m_params || !linker)
        return;
    TQDMParametryItem* record = linker->NewRecord(*m_params, m_params->ObjectType(), nullptr, Saving);
    if (!record || !m_source)
        return;
    // Finds the new record's index and moves the cursor to it, adding 1 because rows count from 1.
    // If the record is not in the list the row stays, though the message still goes out.
    for (int i = 0; i < m_params->Count(); ++i) {
        if (m_params->GetParamItem(i) == record) {
            m_source->SetActiveRow(i + 1);
            break;
        }
    }
    Send(ksmActiveRow);
}

void TKobParamButton::Delete()
{
    TQDMParametryItem* record = ActiveRecord();
    if (!record)
        return;
    // Recycling saves the record at once: inside one bracket.
    if (TZelDBModel* connection = record->Connection())
        RunInBracket(*connection, [record] { record->Remove(); });
    else
        record->Remove();
    // After removal the row may point past the end. Deleting row 5 of 5 leaves 4 records and moves
    // the cursor to row 4.
    if (m_source && m_source->ActiveRow() > m_params->Count())
        m_source->SetActiveRow(m_params->Count());
    Send(ksmActiveRow);
}

void TKobParamButton::Edit()
{
    TQDMParametryItem* record = ActiveRecord();
    TKOBLinker* linker = CurrentLinker();
    if (record && linker)
        linker->EditRecord(*record, nullptr, Saving);
}

void TKobParamButton::ToggleMark()
{
    if (TQDMParametryItem* record = ActiveRecord())
        record->SetSelected(!record->Selected());
    // The message goes out even when there is no active record to toggle.
    Send(ksmDataChanged);
}

void TKobParamButton::InvertMarks()
{
    for (int i = 0; m_params && i < m_params->Count(); ++i)
        m_params->GetParamItem(i)->SetSelected(!m_params->GetParamItem(i)->Selected());
    Send(ksmDataChanged);
}

void TKobParamButton::MarkAll()
{
    for (int i = 0; m_params && i < m_params->Count(); ++i)
        m_params->GetParamItem(i)->SetSelected(true);
    Send(ksmDataChanged);
}

void TKobParamButton::MarkBySearch(const QString& word)
{
    // Both sides are lower-cased, so the match ignores case. An empty word is contained in every
    // text and marks each record that has at least one parameter. Marks are only added, never
    // cleared.
    const QString wanted = word.toLower();
    for (int i = 0; m_params && i < m_params->Count(); ++i) {
        TQDMParametryItem* record = m_params->GetParamItem(i);
        TQDMparamsList& params = record->GetParams();
        for (int p = 0; p < params.Count(); ++p) {
            if (params.GetParam(p)->GetText().toLower().contains(wanted)) {
                record->SetSelected(true);
                break;
            }
        }
    }
    Send(ksmDataChanged);
}

void TKobParamButton::MarkByColour(int colour)
{
    for (int i = 0; m_params && i < m_params->Count(); ++i) {
        TQDMParametryItem* record = m_params->GetParamItem(i);
        const TZelField* field = record->FieldByName(QStringLiteral("sysclr"));
        // Records with an empty colour field are skipped, so they never match colour 0.
        if (field && !field->IsEmpty() && RoundedIntegerOrZero(*record, QStringLiteral("sysclr")) == colour)
            record->SetSelected(true);
    }
    Send(ksmDataChanged);
}

void TKobParamButton::SetColour(int colour)
{
    if (!m_params)
        return;
    std::vector<TQDMParametryItem*> records;
    for (int i = 0; i < m_params->Count(); ++i) {
        if (m_params->GetParamItem(i)->Selected())
            records.push_back(m_params->GetParamItem(i));
    }
    // Falls back to the active record only when nothing is marked.
    if (records.empty()) {
        if (TQDMParametryItem* active = ActiveRecord())
            records.push_back(active);
    }
    if (records.empty())
        return;
    try {
        // Rights are checked on every record before any is written, so one refusal leaves all of
        // them uncoloured.
        for (TQDMParametryItem* record : records) {
            if (!record->HasRight(record->IsNew() ? Right::Create : Right::Write))
                throw AbortError(kWriteRightRefused);
        }
        if (!m_params->Connection())
            throw std::logic_error("a list coloured by its button needs a connection");
        // All the records are edited and saved in one bracket on the list's connection.
        RunInBracket(*m_params->Connection(), [&records, colour] {
            for (TQDMParametryItem* record : records) {
                record->BeginEdit();
                record->FieldByName(QStringLiteral("sysclr"))->SetAsInteger(colour);
                record->EndEdit();
                record->Save();
            }
        });
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
    }
    Send(ksmDataChanged);
}

void TKobParamButton::ReceiveMessage(TKobSourceClient* sender, int message)
{
    // Messages this button sent itself are ignored, so its own Send does not come back to it.
    if (sender == this)
        return;
    // Only a mark button answers another control's toggle request.
    if (message == ksmToggleMark && m_type == btSelect) {
        if (TQDMParametryItem* record = ActiveRecord())
            record->SetSelected(!record->Selected());
        Send(ksmDataChanged);
    }
    // Every other control's message refreshes the state, so the enabled flags follow records added
    // or removed elsewhere.
    RefreshState();
}

} // namespace beacon
