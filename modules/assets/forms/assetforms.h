#pragma once
// The windows of the register of small assets: the card "DHIM" with the organisation it came from,
// its revision variant "Revize" (the purchase fields hidden, the number captioned as a panel's)
// and the list "Drobný hmotný investiční majetek" with the revision print.
//
// The organisation combo offers every organisation by name; below it the chosen one's address
// and registration numbers, read-only. "přidat..." makes a new organisation (a business partner)
// in its own window and chooses it once it is stored; Storno, or a save that failed, keeps the
// organisation chosen before. "upravit..." opens the chosen one.
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

#include <memory>

class QLabel;
class QPushButton;

namespace beacon {

class TFormReport;
class TQDMevihimItem;
class TPelComboBox;

class TFrmiEvihimItem : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiEvihimItem(const QString& name = QStringLiteral("FrmiEvihimItem"), QWidget* parent = nullptr);
    ~TFrmiEvihimItem() override;

    TQDMevihimItem* Card() const;
    // Refreshes the organisation's details when `eviorg` changes.
    void FieldChanged(TZelField& field) override;

    // "přidat...": a new organisation chosen once stored; otherwise the choice stays.
    void actAddSupplierExecute();
    // "upravit...": the chosen organisation in its window, stored on OK.
    void actEditSupplierExecute();
    // Reads the organisations into the combo again, keeping the choice.
    void ReloadSuppliers();
    void ShowSupplier();

    TPelComboBox* eeviorg = nullptr;
    QPushButton* bAddSupplier = nullptr;
    QPushButton* bEditSupplier = nullptr;
    QLabel* lAdresa = nullptr;
    QLabel* lPsc = nullptr;
    QLabel* lMesto = nullptr;
    QLabel* lIco = nullptr;
    QLabel* lDic = nullptr;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;
    // The parameters the window leaves out and the captions it gives; the revision window
    // changes them.
    virtual QStringList HiddenParams() const { return {QStringLiteral("datfak")}; }
    virtual QString CaptionOf(const QString& name) const;

private:
    std::unique_ptr<TSQLListObject> m_suppliers;
    QWidget* m_sheet = nullptr;
};

class TFrmiQDMEvihimItem : public TFrmiEvihimItem
{
    Q_OBJECT
public:
    explicit TFrmiQDMEvihimItem(QWidget* parent = nullptr);

protected:
    QStringList HiddenParams() const override;
    QString CaptionOf(const QString& name) const override;
};

class TFrmlEvihimList : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlEvihimList(QWidget* parent = nullptr);
    void BindList(TQDMParametryList* list) override;
    // The supplier's name in the column "dodavatel".
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
    // "Tisk revizí": the revision print of the list, shown.
    void actPrintRevisionsExecute();
    QAction* actPrintRevisions;

private:
    bool m_columnsMade = false;
};

// Fills the report window with the revision print of the list: sorted by the next revision where
// its definition exists, the title "Revize", the variable `poznam`, the bands "caption" and
// "header", then per card its parameters and its supplier's name (`eviorg`) in the band "row".
void FillRevisionReport(TFormReport& report, TQDMParametryList& list);

// Registers the three windows under their class names.
void RegisterAssetFormClasses();

} // namespace beacon
