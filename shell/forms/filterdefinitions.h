#pragma once
// The administrator's windows over filter definitions, which make a parameter of an object type
// filterable: the list "Definice filtrů" of every definition and its record dialog "Definice
// filtru". The WHERE template and the query of offered values are SQL that runs in every user's
// session: the record saves them only for an administrator and the values only as one SELECT
// (definitions/savedqueries.h); the main window opens the list for administrators only.
#include "shell/forms/frmitem.h"
#include "shell/forms/frmlist.h"

#include "db/fields.h"

#include <memory>

namespace beacon {

class TListCache;
class TPelComboBox;
class TQDMparfilItem;
class TTvEdit;
class TTvMemoEdit;

class TFrmiParfil : public TFrmItemButtons
{
    Q_OBJECT
public:
    explicit TFrmiParfil(QWidget* parent = nullptr);
    ~TFrmiParfil() override;

    // Binds the editors to the definition; the category starts as its object type.
    void SetItem(TSQLItemObject* item) override;
    TQDMparfilItem* Definition() const;
    // The parameter combo offers the definitions of the chosen category.
    void ApplicationChanged();

    TPelComboBox* etypobj;
    TPelComboBox* eAplikace;
    TPelComboBox* esyspar;
    TTvEdit* enazpar;
    TPelComboBox* evaltyp;
    TTvMemoEdit* eInsele;
    TTvMemoEdit* evalsel;

private:
    TListCache& Lists();

    // The category (`aplikace`), kept by the dialog: it is no column of the definition.
    TZelFields m_category;
    std::unique_ptr<TListCache> m_ownLists;
};

class TFrmLParfil : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmLParfil(QWidget* parent = nullptr);
    ~TFrmLParfil() override;

    void InitList() override;
    // The object type as its caption in code list 7.
    QString GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item) override;
    // A new definition in the record dialog; OK saves it.
    void actAddExecute();
    // The definition of the active row in the record dialog; OK saves it, Storno undoes the edit.
    void actEditExecute() override;

private:
    // Shows the dialog on the definition (in edit state); OK saves it in a bracket. A failed save
    // is shown and rolled back: a new definition leaves the list, a changed one takes back what
    // was stored.
    void EditDefinition(TQDMparfilItem& definition, bool isNew);
    TListCache& Lists();

    std::unique_ptr<TListCache> m_ownLists;
};

} // namespace beacon
