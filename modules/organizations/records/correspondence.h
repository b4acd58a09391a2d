#pragma once
// Correspondence: one letter or one e-mail that the firm received or sends, linked to an
// organisation (`evifir`), a person of that organisation (`odesla`: the recipient of what the
// firm sends, the sender of what it receives) and a member of the own staff (`prijem`, "Vyřizuje").
// A parameter-driven record of object type 90 in table `evipos` (table code 9). E-mails are
// received into these records and sent from them by the mail connectors; letters and e-mails are
// also entered by hand.
//
// `owner` and `prijem` hold the ident of the logged-in user when a row is made here, as they
// always have: stored rows and the mail connectors (which send the rows whose `owner` is their
// own staff contact) rely on that meaning, so deployments keep user and staff-contact idents equal.
//
// Replying, forwarding and sending again make a new unsaved row from a shown one; the window rules
// (which buttons a row offers, what OK says) are a plain function of the row's label, kind and
// newness, so the window and its tests share them.
#include "paramrecords/paramrecord.h"

#include <QString>
#include <memory>

namespace beacon {

class TQDMeviorgItem;
class TQDMevikonItem;

namespace Correspondence {
inline constexpr int ObjectType = 90;
inline constexpr int TableCode = 9;
// Parameter definitions named in statements of this and other modules.
inline constexpr int SysparOrganisation = 200; // `evifir`
inline constexpr int SysparKind = 202;         // `drupos`
inline constexpr int SysparOwner = 208;        // `owner`
inline constexpr int SysparLabel = 228;        // `stitek`
// `drupos`
inline constexpr int KindLetter = 1;
inline constexpr int KindEmail = 3;
// `priode`
inline constexpr int DirectionReceived = 1;
inline constexpr int DirectionSent = 2;
inline constexpr int DirectionToSend = 3;
// `stitek`
inline constexpr int LabelNone = 0;
inline constexpr int LabelToSend = 7;
inline constexpr int LabelHandled = 8;
inline constexpr int LabelNewSender = 10;
inline constexpr int LabelSendFailed = 110;
// The longest subject a row can hold (the text column of parameter values).
inline constexpr int SubjectLength = 255;
} // namespace Correspondence

class TQDMeviposItem : public TQDMParametryItem
{
public:
    TQDMeviposItem();
    ~TQDMeviposItem() override;

    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evipos"); }
    // Inherited; `datadd` := now, `owner` := the logged-in user, `replym` := 0, `descpt` := the
    // salutation template of the logged-in user.
    void InitNew() override;
    // Inherited; a new `evifir`, `prijem` or `odesla` makes the cached record follow it.
    void ParamChanged(TQDMparamsItem& parameter) override;

    // The contact of `prijem` / `odesla`, loaded on first use on the row's connection. A change
    // of the parameter drops it, so the next call loads the contact the new value names (a
    // reference is good until then). Ident 0 when the row names none; -1 when the load failed (not
    // tried again until the parameter changes).
    TQDMevikonItem& GetPrijemContact();
    TQDMevikonItem& GetOdeslaContact();

    // A number parameter's value as an integer (0 when empty).
    int IntParam(const QString& name);

private:
    friend TQDMeviorgItem& GetRecordOrganisation(TQDMeviposItem& record);
    template <class T>
    T& Cached(std::unique_ptr<T>& cache, const QString& parameter);

    std::unique_ptr<TQDMeviorgItem> m_organisation;
    std::unique_ptr<TQDMevikonItem> m_prijem;
    std::unique_ptr<TQDMevikonItem> m_odesla;
};

class TQDMeviposList : public TQDMParametryList
{
public:
    TQDMeviposList();
    TQDMeviposItem* GetLetter(int index) const;
};

// The record's cached organisation of `evifir`, kept and loaded like the cached contacts: ident 0
// when the row names none, -1 after a failed load.
TQDMeviorgItem& GetRecordOrganisation(TQDMeviposItem& record);

// The salutation template of a user: the salutation (`vocati` of the user's row), three empty
// lines, the signature (`signat`), two empty lines, joined with CR LF. Empty lines only when the
// user is 0 or unknown.
QString SalutationTemplate(TZelDBModel& connection, int user);

// "RE: " + subject, unless the subject already starts with "re:" in any case; at most
// SubjectLength characters.
QString ReplySubject(const QString& subject);
// "fwd: " + subject, unless it already starts with "fwd:" or "fw:" in any case; at most
// SubjectLength characters.
QString ForwardSubject(const QString& subject);
// The salutation template's lines, then every line of the body prefixed with "> ", joined with
// CR LF and trimmed.
QString QuotedBody(const QString& salutationTemplate, const QString& body);

// A row made by CreateReply, CreateForward or CreateResend: new, initialised and in its edit
// bracket. It is held by the source row's list when the source is in one (EndEdit appends it,
// the list's FreeItem discards it); otherwise Owned holds it.
struct TNewCorrespondence
{
    TQDMeviposItem* Record = nullptr;
    std::unique_ptr<TQDMeviposItem> Owned;
};

// A reply: `stitek` 7, `replym` the source, its `evifir`, `drupos` and `odesla`, the reply subject,
// the quoted body under the salutation, `prijem` the logged-in user.
TNewCorrespondence CreateReply(TQDMeviposItem& source);
// A forward: a copy of the source with its values and stored files, then `stitek` 7, `replym` the
// source, the forward subject, the quoted body, `odesla` 0 and `prijem` the logged-in user.
TNewCorrespondence CreateForward(TQDMeviposItem& source);
// Sending again: a copy of the source with its values and stored files and `stitek` 7.
TNewCorrespondence CreateResend(TQDMeviposItem& source);

// What the correspondence window shows for a row.
struct TEviposWindowState
{
    bool ResendVisible = false;  // "Znovu"
    bool ReplyVisible = false;   // "Odpovědět"
    bool ForwardVisible = false; // "&Forward"
    bool OkVisible = false;
    QString OkCaption;    // "Odeslat", "Uložit" or "OK"
    QString ContactLabel; // the label of the contact ("Osoba") combo
    QString StaffLabel;   // the label of the own-staff ("Vyřizuje") combo
};
// The window rules for a row of that label (`stitek`) and kind (`drupos`), new or stored. Which way
// round the persons are labelled: a row to send names its person "Příjemce:"; any other row follows
// its direction (`priode`) once it has one (sent: "Příjemce:", received: "Odesílatel:"), and without
// one (0) its label, as the buttons do.
TEviposWindowState EviposWindowState(int stitek, int drupos, bool isNew, int priode = 0);

} // namespace beacon
