#pragma once
// The windows of orders with a financial budget:
//
//   TFrmiBastel      the order ("Zakázka"): its fields and customer as the firm's orders have
//                    them, the page "Finance" with the finance lines, what is left and the buttons
//                    that add, edit, draw on and remove lines, and the page "Poznámky"
//   TFrmiZakfin      a finance line ("Položka financí") with its draws and "částečně zaúčtovat..."
//   TFrmifinodp      a draw ("Odpočet financí")
//   TFrmlWudEvizak   the list "Zakázky" of budget orders
//
// Lines and draws are made and edited in memory; the order's save stores them all. After each
// change the line and the order show what is left.
#include "modules/orders/forms/orderforms.h"
#include "shell/forms/frmlparams.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace beacon {

class TWUDevizakItem;
class TWUDzakfinItem;

class TFrmiBastel : public TFrmievizak_evifir
{
    Q_OBJECT
public:
    explicit TFrmiBastel(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    void ShowSheet(QWidget* sheet) override;
    TWUDevizakItem* BudgetOrder() const;
    // The line of the grid's current row, or nullptr.
    TWUDzakfinItem* CurrentLine() const;
    void RefreshFinance();

    void actAddLineExecute();
    void actEditLineExecute();
    void actDrawExecute();
    void actRemoveLineExecute();

    QWidget* tsFinance;
    QWidget* tsNotes;
    QTableWidget* GrdLines;
    QLabel* lzbyfin;
    QPushButton* bAddLine;
    QPushButton* bEditLine;
    QPushButton* bDraw;
    QPushButton* bRemoveLine;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;
    std::vector<std::pair<QString, QString>> MainFields() const override;

private:
    QWidget* m_notes = nullptr;
};

class TFrmiZakfin : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiZakfin(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    TWUDzakfinItem* Line() const;
    void RefreshDraws();
    // "částečně zaúčtovat...": a new draw of the line, then the line and the grid again.
    void actDrawExecute();

    QTableWidget* GrdDraws;
    QPushButton* bDraw;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}

private:
    QWidget* m_fields = nullptr;
};

class TFrmifinodp : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmifinodp(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}

private:
    QWidget* m_fields = nullptr;
};

class TFrmlWudEvizak : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlWudEvizak(QWidget* parent = nullptr);
    // The customer's name for `evifir`.
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
};

// The windows of the three types in the class registry (a second call does nothing).
void RegisterBudgetOrderForms();

} // namespace beacon
