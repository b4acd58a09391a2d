#pragma once
// The windows of correspondence: the letter or e-mail "Korespondence" and the list "Pošta".
//
// What the letter window offers follows the row's label, kind, direction and newness
// (EviposWindowState): an e-mail to send shows "Odeslat", a stored e-mail that was received shows no
// OK at all, a letter or a new row "Uložit"; the persons are labelled the way round the direction
// ("Zpráva:", which marks a letter received or sent) or else the label says; "Odpovědět", "&Forward" and "Znovu" make a new row from the shown one and
// show it in a window of its own, saved on OK. The organisation and the person are picked from
// combos, each with "Přidat..." and "Upravit"; the persons follow the organisation picked. A new
// organisation or person made here is saved in one bracket and becomes the row's reference only
// when its dialog ends with OK: Storno keeps the reference the row had.
//
// "Načíst POP3" of the list imports the mailbox of the logged-in user: the active mail connector
// whose owner is the user's staff contact (the user's ident, as the rows' `owner` is), through the
// mail engine on a connection of its own (a message is never stored twice). Without such a connector
// the user is told so and nothing is fetched.
#include "modules/organizations/records/organisations.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

#include <memory>

class QLabel;
class QPushButton;

namespace beacon {

class TQDMEdit;
class TQdmMemo;
class TQDMComboBox;
class TQDMApplsComboBox;
class TPelComboBox;
class TQDMeviposItem;
class TQDMeviorgItem;
class TQDMParametryList;
struct TNewCorrespondence;

class TFrmiEvipos : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiEvipos(QWidget* parent = nullptr);
    ~TFrmiEvipos() override;
    void SetItem(TSQLItemObject* item) override;
    TQDMeviposItem* Letter() const;
    // The row's organisation, or nullptr while it names none (or it could not be read).
    TQDMeviorgItem* ShownOrganisation() const;

    // The status rules: buttons, OK's caption and the two labels for the row's label and kind.
    void ApplyState();
    // The persons of the organisation now in `evifir`.
    void RefillContacts();

    void actReplyExecute();
    void actForwardExecute();
    void actResendExecute();
    void actEvifirAddExecute();
    void actEvifirEditExecute();
    void actEvikonAddExecute();
    void actEvikonEditExecute();

    TQDMEdit* edatadd;
    TQDMComboBox* estitek;
    TQDMComboBox* edrupos;
    // The direction (`priode`): received, sent or to send.
    TQDMComboBox* epriode;
    TPelComboBox* eowner;
    TPelComboBox* eprijem;
    TPelComboBox* eevifir;
    TQDMApplsComboBox* eodesla;
    TQDMEdit* esubjec;
    TQdmMemo* edescpt;
    QLabel* lOdesla;
    QLabel* lPrijem;
    QPushButton* bReply;
    QPushButton* bForward;
    QPushButton* bResend;
    QPushButton* bEvifirAdd;
    QPushButton* bEvifirEdit;
    QPushButton* bEvikonAdd;
    QPushButton* bEvikonEdit;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}

private:
    void ShowNewLetter(TNewCorrespondence made);
    // The pickers of the staff and the organisations over freshly read lists.
    void BindPickLists();

    std::unique_ptr<TSQLListObject> m_staff;
    std::unique_ptr<TSQLListObject> m_organisations;
};

class TFrmlevipos : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlevipos(QWidget* parent = nullptr);
    void BindList(TQDMParametryList* list) override;
    // The name of the row's organisation in the column "firma" (the names of all read at once).
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
    // Imports the user's mailbox into the list's table, then reloads the list.
    void actLoadPop3Execute();

    QAction* actLoadPop3;

private:
    TOrganisationNames m_names;
};

} // namespace beacon
