#pragma once
// The grid of a list of parameter-driven records and the small hub it shares with the list
// window's buttons: one list, one active row, and a few messages (the active row changed, the data
// changed, a button finished its action, toggle the mark of the active row) that each linked
// control sends to the others.
//
// The grid shows the records the user may read, one row each, asking a record's parameter texts
// only for the cells on screen (the event grid asks only what it draws), so a list of ten thousand
// records opens and scrolls without touching the rows out of sight. A row takes the colours of its
// record's `sysclr` (code list 60: `valint` the back colour, `valflo` the text colour, Windows
// colours with red in the low byte); a marked record is written in red, and the active row of a
// marked record is drawn on red.
#include "shell/controls/eventgrid.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;

namespace beacon {

class TQDMParametryList;
class TQDMParametryItem;
class TKOBSourceParams;
class TListCache;
class TQDMCisvalList;
class TZelDBModel;

// The messages of the hub.
enum TKobSourceMessage { ksmActiveRow = 0, ksmDataChanged = 1, ksmButtonDone = 2, ksmToggleMark = 3 };

// A control linked to the hub: it shows one list and is linked while it has one.
class TKobSourceClient
{
public:
    TKobSourceClient() = default;
    virtual ~TKobSourceClient();
    TKobSourceClient(const TKobSourceClient&) = delete;
    TKobSourceClient& operator=(const TKobSourceClient&) = delete;

    virtual void ReceiveMessage(TKobSourceClient* sender, int message) = 0;
    TQDMParametryList* Params() const { return m_params; }
    TKOBSourceParams* Source() const { return m_source; }
    // Links the control when it already has a list.
    void SetSource(TKOBSourceParams* source);

protected:
    // Remembers the list and links the control to its hub (nullptr unlinks).
    void LinkParams(TQDMParametryList* list);
    // Tells the other linked controls.
    void Send(int message);
    // The readable record of the row (1-based), or nullptr.
    TQDMParametryItem* RecordOfRow(int row) const;

    TQDMParametryList* m_params = nullptr;
    TKOBSourceParams* m_source = nullptr;

    friend class TKOBSourceParams;
};

class TKOBSourceParams
{
public:
    TKOBSourceParams() = default;
    // A window often destroys its source before its child controls: those still pointing here
    // forget it, so they neither unlink from nor send to a source that is gone.
    ~TKOBSourceParams();
    TKOBSourceParams(const TKOBSourceParams&) = delete;
    TKOBSourceParams& operator=(const TKOBSourceParams&) = delete;

    // 1-based; above 0 when one record is under the cursor. Setting only stores it.
    int ActiveRow() const { return m_activeRow; }
    void SetActiveRow(int row) { m_activeRow = row; }
    // Linking twice keeps one entry; a control unlinks itself before it goes.
    void Link(TKobSourceClient* client);
    void Unlink(TKobSourceClient* client);
    bool IsLinked(const TKobSourceClient* client) const;
    // Every other linked control receives the message, in the order they were linked.
    void Send(TKobSourceClient* sender, int message);

private:
    friend class TKobSourceClient;
    // Called by a control leaving this source: it is unlinked and no longer held.
    void Forget(TKobSourceClient* client);

    int m_activeRow = 0;
    std::vector<TKobSourceClient*> m_clients;
    // Every control whose source this is, linked or not (a control without parameters is not).
    std::vector<TKobSourceClient*> m_holders;
};

// A Windows colour value (red in the low byte) as a colour.
QColor ColourOfWindowsValue(int value);

// The values of a code list (merged, in `cisord` order) for the controls that offer or show them.
// Inside the running client they are its cached code lists, read once a run and shared by every
// window; a program without the client's global object reads them on the connection into `own`
// (ClientOrOwnLists), which keeps them. nullptr without a connection or when the list is missing.
TQDMCisvalList* CodeListValues(int number, TZelDBModel* connection, std::unique_ptr<TListCache>& own);
// A combo box of a window's own choice filled with the values of a code list (CodeListValues):
// the captions shown, the numbers as the items' data. Empty without the list.
void FillFromCodeList(QComboBox& combo, int number, TZelDBModel* connection);

class TKobParamsGrid : public TTvEventGrid, public TKobSourceClient
{
    Q_OBJECT
public:
    explicit TKobParamsGrid(QWidget* parent = nullptr);
    ~TKobParamsGrid() override;

    // Links the grid to the hub (when it has one), takes the colours of code list 60 and
    // refreshes; nullptr unlinks.
    void SetParams(TQDMParametryList* list);
    // Whether a record opened from the grid is saved after OK.
    bool Saving = false;
    // May replace the text of a record's parameter before it is shown.
    std::function<void(TQDMParametryItem* record, const QString& name, QString& text)> OnGetParamTxt;
    // Opens the record under the active row (double click, Enter); the window's linker does it.
    std::function<void(TQDMParametryItem& record, bool saving)> OnOpenRecord;

    // A new header of the class that fits the field kind ("gh_" + grid name + "_" + field name).
    TTvGrdHdr* AddColumn(const QString& fieldName, const QString& caption, TCellWidthStyle style, int width,
                         int kind);
    // The text of the record's parameter of that name (empty when there is none), as
    // OnGetParamTxt leaves it.
    QString ParamText(TQDMParametryItem* record, const QString& name) const;
    // Row count from the readable records and the hub's active row. Every message of the hub ends
    // here, so the colours are not read again (SetParams takes them).
    void Refresh();
    using TKobSourceClient::RecordOfRow;
    void ReceiveMessage(TKobSourceClient* sender, int message) override;
    QBrush SelectedBrush(int row) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void CellData(int row, TTvGrdHdr& header);
    void CellProps(int row, QBrush& brush, QColor& textColour);
    void RowChanged(int oldRow, int newRow);
    void LoadColours();
    void OpenActive();

    TTvGrdHdrList m_headers;
    bool m_shift = false;
    struct Colours
    {
        QColor back;
        QColor text;
    };
    QHash<int, Colours> m_colours;
};

} // namespace beacon
