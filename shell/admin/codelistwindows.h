#pragma once
// The administration of code lists and parameter definitions: "Standardní číselníky" (the code
// lists) with "Hodnoty" (the values of one list) and their dialogs, and "Aplikace" (the object
// types) with "Parametry produktu" (the definitions of one type) and the definition dialog.
//
// Changes stay in the lists and are written in one bracket when the top window closes; a value
// edited after opening it from its list is saved at once. A save that fails is rolled back, shown,
// and the window stays open with the edits, so nothing is lost. The code lists the program itself
// uses (system lists numbered below 1000) cannot be deleted. Only an administrator opens these
// windows, and every action checks the right again.
#include "shell/admin/adminright.h"
#include "shell/forms/frmicodevalue.h"
#include "shell/forms/frmlist.h"

class QPushButton;

namespace beacon {

class TLNVGlobal;
class TPelComboBox;
class TQDMCislstItem;
class TQDMCislstList;
class TQDMCisvalList;
class TQDMProduktItem;
class TQDMsysparList;
class TTvEdit;
class TTvSynMemoEdit;
class TZelDBModel;

namespace report {
class ReportDocument;
}

// Whether a code list is one the program relies on (a stored system list numbered below 1000).
bool IsProtectedCodeList(const TQDMCislstItem& list);

// Saves the code lists in one bracket on the connection (deleted lists deleted, the loaded values
// of each list saved); raises the failure after the rollback.
void SaveCodeLists(TZelDBModel& connection, TQDMCislstList& lists);
// Saves the object types with their loaded definitions and the code lists in one bracket.
void SaveApplications(TZelDBModel& connection, TSQLListObject& types, TQDMCislstList& lists);

// Fills the report of the definitions of an object type: variable "cisnam" := the type's caption,
// band "header"; for each definition its fields as variables, "typpar" := the caption of its kind,
// "glopar" := the name of its code list (empty without one), "gloid" := the list's number, band
// "parametr". The template is loaded by the caller.
void FillDefinitionsReport(report::ReportDocument& report, const QString& typeCaption, TQDMsysparList& definitions,
                           TQDMCislstList& lists);

// "Vlasnosti číselníku": one code list.
class TFrmicislst : public TFrmAdminItem
{
    Q_OBJECT
public:
    explicit TFrmicislst(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    TTvEdit* ecisnam;
    TTvEdit* etyppro;
    TPelComboBox* esysgrp;
};

// "Hodnota": one value of a code list, with the editors of the record windows' value dialog.
class TFrmicisval : public TFrmAdminItem
{
    Q_OBJECT
public:
    explicit TFrmicisval(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    void CheckStore(TSQLItemObject& item) override { CheckAdministration(); }
    TCodeValueEditors Editors;
};

// "Hodnoty": the values of one code list.
class TFrmLcisval : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmLcisval(QWidget* parent = nullptr);
    void InitList() override;
    void actAddExecute();
    void actEditExecute() override;
    // Removes the value from the list; it is deleted when the code lists are saved.
    void actDelExecute() override;
};

// "Standardní číselníky": the code lists.
class TFrmLcislst : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmLcislst(QWidget* parent = nullptr);
    void InitList() override;
    void actCisvalExecute();
    void actAddExecute();
    void actEditExecute() override;
    void actDelExecute() override;
    // Saves the code lists; a failure keeps the window open.
    bool CanClose() override;

    QAction* actCisval;
};

// "Parametr": one parameter definition.
class TFrmisyspar : public TFrmAdminItem
{
    Q_OBJECT
public:
    explicit TFrmisyspar(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    // "Nový": a new code list in its dialog; the drop-down is filled again.
    void actAddGloExecute();
    // "Hodnoty": the values of the chosen code list in a modal window; nothing on the empty entry.
    void actValuesExecute();

    TTvEdit* enazpar;
    TTvEdit* ecappar;
    TPelComboBox* etyppar;
    TPelComboBox* eglopar;
    QPushButton* bAddGlo;
    QPushButton* bValues;
    TTvEdit* edefval;
    TTvEdit* ehlpint;
    TTvEdit* ereftrg;
    TPelComboBox* eusrend;
    TPelComboBox* estdusr;
    TTvSynMemoEdit* eextsql;
};

// "Parametry produktu": the definitions of one object type.
class TFrmlsyspar : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmlsyspar(QWidget* parent = nullptr);
    void InitList() override;
    QString GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item) override;
    void actAddExecute();
    void actEditExecute() override;
    // Removes the definition from the list; it is deleted when "Aplikace" saves.
    void actDelExecute() override;
    // "Tisk": the report of the definitions in the report preview.
    void actReportExecute();

    QAction* actReport;
};

// "Aplikace": the object types.
class TFrmlprodukt : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmlprodukt(QWidget* parent = nullptr);
    void InitList() override;
    // "Vlasnosti": the definitions of the active type in their own window.
    void actEditExecute() override;
    // Saves the types, their definitions and the code lists; a failure keeps the window open.
    bool CanClose() override;
};

// Open the two top windows over the client's cached lists (after the administration check).
void OpenCodeLists(TLNVGlobal& global);
void OpenApplications(TLNVGlobal& global);

} // namespace beacon
