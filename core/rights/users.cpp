/*
 * Keeps the rows of table `usride` as user records and checks a login against them. Each item sets
 * its defaults, copies the login name into an empty real name, and checks its fields and login
 * uniqueness before saving. Deleting a stored user also deletes that user's `grpusr` rows. The
 * list finds users by ident or by trimmed, case-insensitive login name. CheckLogin reads fresh
 * rows by name and verifies the password, replacing a weak stored hash with a conditional update.
 * It then installs the user with the rights mask of their level and runs pending data upgrades;
 * GetUsers hands the list to the global's cache under the key "usride".
 */
#include "rights/users.h"

#include "base/appcontext.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "db/dbmodel.h"
#include "rights/passwords.h"

#include <algorithm>

namespace beacon {

namespace {

// Column names shared by several methods; FieldChanged compares kNcknam without regard to case.
const QString kNcknam = QStringLiteral("ncknam");
const QString kRealna = QStringLiteral("realna");
const QString kUsrpwd = QStringLiteral("usrpwd");

} // namespace

// --- TQDMusrideItem ----------------------------------------------------------------------------------

void TQDMusrideItem::InitNew()
{
    TSQLItemObject::InitNew();
    // A column the record lacks is skipped rather than failing, so InitNew also works on rows
    // without some of these columns.
    const auto set = [this](const char* column, const QString& text) {
        if (TZelField* field = FieldByName(QLatin1String(column)))
            field->SetText(text);
    };
    set("paynaz", QStringLiteral("Hodinová sazba"));
    if (TZelField* field = FieldByName(QStringLiteral("paycen")))
        field->SetAsFloat(300.0);
    set("payjed", QStringLiteral("1"));
    // Level 3, prices without administration: an administrator raises a user who must administer.
    set("pripra", QStringLiteral("3"));
    set("sysusr", QStringLiteral("0"));
}

void TQDMusrideItem::FieldChanged(TZelField& field)
{
    TSQLItemObject::FieldChanged(field);
    // Only a change of the login name copies, and only into an empty real name, so a real name
    // typed first is kept.
    if (field.Name().compare(kNcknam, Qt::CaseInsensitive) == 0) {
        TZelField* real = FieldByName(kRealna);
        if (real && real->IsEmpty())
            real->SetText(field.GetText());
    }
}

void TQDMusrideItem::Validate()
{
    if (IsSystemUser())
        throw AbortError(Translate(QStringLiteral("usride_system_user"), QStringLiteral("Systémového uživatele nelze upravovat")));
    // The trimmed name serves both checks: a name of spaces counts as empty, and duplicates are
    // looked up without the surrounding spaces.
    const QString login = DisplayTextOrEmpty(*this, kNcknam).trimmed();
    if (login.isEmpty())
        throw AbortError(Translate(QStringLiteral("usride_enter_login"), QStringLiteral("musí být uvedeno přihlašovací jméno")));
    if (DisplayTextOrEmpty(*this, kRealna).trimmed().isEmpty())
        throw AbortError(Translate(QStringLiteral("usride_enter_realname"), QStringLiteral("musí být uvedeno skutečné jméno")));
    // The login name and the address are copied into the settings file, one value per line.
    for (const QString& column : {kNcknam, kRealna, QStringLiteral("secema")}) {
        // The raw text is checked, not the display text.
        const QString text = TextOrEmpty(*this, column);
        if (text.contains(u'\n') || text.contains(u'\r'))
            throw AbortError(QStringLiteral("Jména a adresa uživatele nesmí obsahovat zalomení řádku."));
    }
    // Uniqueness is checked only for a record in a TQDMusrideList, and only against the rows that
    // list has loaded.
    if (const auto* list = dynamic_cast<const TQDMusrideList*>(OwnerList())) {
        // Login names are looked up in any case, so they must differ in more than case.
        for (const TQDMusrideItem* other : list->FindByLogin(login)) {
            // A record already in the list finds itself, so only other records count as
            // duplicates.
            if (other != this)
                throw AbortError(Translate(QStringLiteral("usride_user_exists"),
                                           QStringLiteral("Uživatel se stejným přihlašovacím jménem již existuje.")));
        }
    }
    TSQLItemObject::Validate();
}

void TQDMusrideItem::Delete()
{
    // Both values are read before the inherited Delete, so the group rows are removed by the ident
    // the stored row had.
    const bool stored = !IsNew();
    const int ident = Ident();
    TSQLItemObject::Delete();
    // A new record was never stored and has no group rows; without a connection nothing further is
    // deleted.
    if (stored && Connection()) {
        TZelFields where;
        where.AddField(QStringLiteral("usride"), zft_integer)->SetAsInteger(ident);
        Connection()->Delete(&where, QStringLiteral("grpusr"));
    }
}

void TQDMusrideItem::GetRealName(QString& text) const
{
    text = RealName();
}

QString TQDMusrideItem::RealName() const
{
    return DisplayTextOrEmpty(*this, kRealna);
}

QString TQDMusrideItem::LoginName() const
{
    return DisplayTextOrEmpty(*this, kNcknam);
}

bool TQDMusrideItem::IsSystemUser() const
{
    // Only the value 1 marks a system user; any other value, empty read as zero, is an ordinary
    // user.
    return IntegerOrZero(*this, QStringLiteral("sysusr")) == 1;
}

int TQDMusrideItem::RightsLevel() const
{
    return IntegerOrZero(*this, QStringLiteral("pripra"));
}

void TQDMusrideItem::SetPassword(const QString& password)
{
    TZelField* field = FieldByName(kUsrpwd);
    if (!field)
        throw AbortError(QStringLiteral("The user record has no password column"));
    // An empty password stores an empty text, not a hash of the empty password.
    field->SetAsString(password.isEmpty() ? QString() : HashPassword(password));
}

bool TQDMusrideItem::CheckPassword(const QString& password) const
{
    const TZelField* field = FieldByName(kUsrpwd);
    // Without the column the password is verified against an empty text.
    return VerifyPassword(password, field ? field->GetText() : QString());
}

// --- TQDMusrideList ----------------------------------------------------------------------------------

TQDMusrideList::TQDMusrideList()
{
    SetTableName(QStringLiteral("usride"));
    SetItemClass<TQDMusrideItem>();
}

TQDMusrideItem* TQDMusrideList::GetUser(int index) const
{
    return static_cast<TQDMusrideItem*>(GetItem(index));
}

TQDMusrideItem* TQDMusrideList::FindUser(int ident) const
{
    // Idents of zero or below are never searched for.
    return ident > 0 ? static_cast<TQDMusrideItem*>(FindById(ident)) : nullptr;
}

QList<TQDMusrideItem*> TQDMusrideList::FindByLogin(const QString& loginName) const
{
    QList<TQDMusrideItem*> found;
    const QString wanted = loginName.trimmed();
    for (int i = 0; i < Count(); ++i) {
        TQDMusrideItem* user = GetUser(i);
        // Both sides are trimmed, so " Novak " matches "novak".
        if (user->LoginName().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            found << user;
    }
    return found;
}

int TQDMusrideList::CountUsers() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i) {
        if (IntegerOrZero(*GetUser(i), QStringLiteral("sysusr")) == 0)
            ++count;
    }
    return count;
}

void TQDMusrideList::GetRealName(int ident, QString& text) const
{
    text = RealNameOf(ident);
}

QString TQDMusrideList::RealNameOf(int ident) const
{
    const TQDMusrideItem* user = FindUser(ident);
    return user ? user->RealName() : Translate(QStringLiteral("usride_unknown"), QStringLiteral("neznámý"));
}

// --- login -------------------------------------------------------------------------------------------

bool CheckLogin(TLNVGlobal& global, const QString& loginName, const QString& password, const TDataUpgrade& upgrade)
{
    // The user's row as stored now, read by the name: another connection may have changed the
    // password or removed the user since the cached list was read.
    auto candidates = NewSQLObject<TQDMusrideList>();
    const QString wanted = loginName.trimmed();
    QList<TQDMusrideItem*> found;
    // A name far longer than the column holds is no user's (and would not fit the parameter).
    if (wanted.size() <= 1000) {
        candidates->SetModel(&global.GetConnection());
        candidates->GetParamFields().AddField(QStringLiteral("login"), zft_string)->SetAsString(wanted);
        // The cast length follows the name, at least 1: "novak" gives VARCHAR(5), and an empty
        // name gives VARCHAR(1).
        candidates->LoadSQL(QStringLiteral("SELECT * FROM usride WHERE UPPER(TRIM(ncknam)) = UPPER(CAST(:login AS VARCHAR(%1)))")
                                .arg(std::max<qsizetype>(1, wanted.size())));
        // The rows the query loaded are filtered again by the same trimmed, case-insensitive
        // comparison.
        found = candidates->FindByLogin(wanted);
    }
    // Several matching users are logged and the login is refused, because `user` stays null unless
    // exactly one matched.
    if (found.size() > 1)
        global.WriteLog(QStringLiteral("Přihlášení odmítnuto: jméno \"%1\" má více uživatelů").arg(loginName));
    TQDMusrideItem* user = found.size() == 1 ? found.first() : nullptr;
    if (!user)
        VerifyAgainstNoUser(password);
    if (!user || !user->CheckPassword(password)) {
        global.RefreshMacros();
        return false;
    }

    // The stored text decides whether to rehash and also serves as the condition of the update.
    const QString stored = TextOrEmpty(*user, kUsrpwd);
    if (PasswordNeedsRehash(stored)) {
        // The clear-text (or weak) row is replaced now that the password is known to be right;
        // only the password, and only while it is still the one just checked, so a password
        // changed meanwhile by another connection is never overwritten.
        try {
            TZelFields value;
            value.AddField(kUsrpwd, zft_string)->SetAsString(HashPassword(password));
            TZelFields where;
            where.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(user->Ident());
            where.AddField(kUsrpwd, zft_string)->SetAsString(stored);
            global.GetConnection().Update(value, &where, QStringLiteral("usride"));
        } catch (const AbortError& e) {
            global.WriteLog(QStringLiteral("Heslo uživatele %1 nelze uložit: %2").arg(user->Ident()).arg(e.message()));
        }
    }

    global.SetSetting(QStringLiteral("email"), DisplayTextOrEmpty(*user, QStringLiteral("secema")));
    // The mask starts at 0, so a level with no code-list value grants nothing.
    std::uint32_t mask = 0;
    if (const TQDMCisvalItem* level = GetCodeLists(global).FindValue(CodeList::RightsLevels, user->RightsLevel()))
        mask = static_cast<std::uint32_t>(IntegerOrZero(*level, QStringLiteral("valint")));
    global.SetCurrentUser(user->Ident(), user->LoginName(), mask);
    // The upgrades run after SetCurrentUser, with the new user already current.
    RunDataUpgrades(global, upgrade, global.LastDbBuild());
    global.RefreshMacros();
    return true;
}

void RunDataUpgrades(TLNVGlobal& global, const TDataUpgrade& upgrade, int databaseBuild)
{
    if (!upgrade)
        return;
    // Example: database build 10 and program build 12 call upgrade(11), then upgrade(12); equal
    // builds call nothing.
    for (int build = databaseBuild + 1; build <= global.ProgramBuild(); ++build)
        upgrade(build);
}

TQDMusrideList& GetUsers(TLNVGlobal& global)
{
    return static_cast<TQDMusrideList&>(global.CachedList(
        QStringLiteral("usride"), [] { return std::unique_ptr<TSQLListObject>(NewSQLObject<TQDMusrideList>()); },
        [](TSQLListObject& list) { list.LoadAll(); }));
}

TQDMusrideList& GetUsers()
{
    return GetUsers(RequireClientGlobal());
}

TQDMusrideItem* GetCurrentUser(TLNVGlobal& global)
{
    // Only cached rows are searched, so a user stored after the list was loaded is not found; an
    // ident of zero or below gives nullptr.
    return GetUsers(global).FindUser(global.CurrentUserIdent());
}

} // namespace beacon
