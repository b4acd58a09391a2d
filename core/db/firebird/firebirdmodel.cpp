#include "db/firebird/firebirdmodel.h"

#include "base/formatsettings.h"
#include "db/connectiontypes.h"
#include "db/connectrefused.h"

#include <QLoggingCategory>
#include <limits>
#include <typeinfo>

namespace beacon {

namespace {

Q_LOGGING_CATEGORY(lcInterbase, "beacon.interbase")

// Statement kinds (isc_info_sql_stmt_*) that start or end a transaction themselves.
constexpr unsigned kStartTransactionStatement = 9;
constexpr unsigned kCommitStatement = 10;
constexpr unsigned kRollbackStatement = 11;

bool IsTransactionControl(unsigned type)
{
    return type == kStartTransactionStatement || type == kCommitStatement || type == kRollbackStatement;
}

const char* const kClientMissing = "Cannot find interbase server! Pleace reinstall (Interbase 6.0 or latter | Firebird)";

// The DatabaseError of an engine failure with that text and the engine's reason; a write
// conflict and a lost connection keep their kinds, so that the caller can read again and retry,
// or know that the statement was not at fault.
[[noreturn]] void ThrowEngineError(const fb::Error& error, const QString& text)
{
    if (error.isConnectionLost())
        throw ConnectionLostError(text);
    if (error.isWriteConflict())
        throw WriteConflictError(text, error.text());
    throw DatabaseError(text, error.text());
}

// Why the engine refused a connection, in Czech, from its first error code (the engine's own
// English text follows it as the detail). A local file locked by another process is the common
// case of an embedded database: the engine says so only in the text of its I/O error.
QString ConnectFailureReason(const fb::Error& error)
{
    constexpr qint64 kBadDbFormat = 335544323;
    constexpr qint64 kIoError = 335544344;
    constexpr qint64 kUnavailable = 335544375;
    constexpr qint64 kLogin = 335544472;
    constexpr qint64 kShutdown = 335544528;
    constexpr qint64 kNetworkError = 335544721;
    switch (error.engineCode()) {
    case kIoError:
        if (error.text().contains(QLatin1String("\"lock\"")))
            return QStringLiteral("Databázi má právě otevřenou jiný program. Soubor databáze na tomto počítači může "
                                  "používat jen jeden program najednou; pro více uživatelů je potřeba databázový server.");
        return QStringLiteral("Soubor databáze nelze otevřít: neexistuje, nebo k němu chybí přístup.");
    case kBadDbFormat:
        return QStringLiteral("Soubor není databáze, kterou umí databázový stroj otevřít, nebo je poškozený.");
    case kLogin:
        return QStringLiteral("Přihlašovací jméno nebo heslo k databázi není správné.");
    case kUnavailable:
    case kNetworkError:
        return QStringLiteral("Databázový server není dostupný.");
    case kShutdown:
        return QStringLiteral("Databáze je uzavřena pro údržbu.");
    default:
        return QStringLiteral("Databázový stroj připojení odmítl.");
    }
}

// The bound value of a parameter field: an empty text is NULL, a stream its bytes.
fb::Value ValueOf(const TZelField* field)
{
    if (!field)
        return std::monostate();
    if (field->Kind() == zft_stream) {
        if (const auto* stream = dynamic_cast<const TZelStreamField*>(field)) {
            if (stream->Source())
                return fb::BlobSource(stream->Source());
            return stream->GetStream();
        }
        return QByteArray();
    }
    if (field->IsEmpty())
        return std::monostate();
    switch (field->Kind()) {
    case zft_integer:
    case zft_autoinc:
    case zft_smallint: {
        // A BIGINT column's value read into the field goes back as the 64-bit number it is.
        qint64 value = 0;
        if (!Fmt().TryStrToInt64(field->GetText(), value))
            return qint64(field->GetAsInteger()); // fails with the conversion's message
        return value;
    }
    case zft_date: return fb::DateTimeNum{field->GetAsDate()};
    case zft_datetime: return fb::DateTimeNum{field->GetAsDateTime()};
    case zft_float: return field->GetAsFloat();
    case zft_boolean: return field->GetText() == QLatin1String("1");
    default: return field->GetDisplayText();
    }
}

void BindParams(fb::Statement& statement, const TZelFields* params)
{
    for (int i = 0; i < statement.paramCount(); ++i) {
        const QString& name = statement.param(i).name;
        statement.set(i, ValueOf(params && !name.isEmpty() ? params->FindField(name) : nullptr));
    }
}

} // namespace

// Prepared selects kept between brackets while the model keeps its statements: each is lent to
// one open dataset at a time and comes back when the dataset is freed, unless the shelf has been
// dropped meanwhile (then the dataset frees it).
struct TZelNativeInterbase::SelectShelf
{
    std::map<QString, fb::Statement> statements;
};

namespace {

// A select's rows. Outside the bracket the dataset owns the short transaction it reads in and
// commits it when it is freed; inside, it reads in the bracket and sees its uncommitted rows.
class TIbDataSet final : public TZelDataSet
{
public:
    // shelf: where the select's prepared statement is taken from and given back to, or none.
    TIbDataSet(fb::Attachment& att, fb::Transaction* bracket, const TZelStatement& st, bool fetchAll,
               const std::shared_ptr<TZelNativeInterbase::SelectShelf>& shelf = {})
        : m_text(st.Text())
    {
        if (!bracket) {
            m_own.start(att);
            bracket = &m_own;
        }
        if (shelf) {
            m_shelf = shelf;
            m_driverText = st.DriverText();
            auto kept = shelf->statements.find(m_driverText);
            if (kept != shelf->statements.end()) {
                m_statement.emplace(std::move(kept->second));
                shelf->statements.erase(kept);
            }
        }
        if (!m_statement)
            m_statement.emplace(att, *bracket, st.DriverText());
        BindParams(*m_statement, st.Params.get());
        m_cursor.emplace(m_statement->open(*bracket));
        if (fetchAll) {
            // Everything is read now, so the row count is known.
            while (m_cursor->next())
                m_rows.push_back(m_statement->rowData());
            m_cursor->close();
            m_buffered = true;
            m_eof = m_rows.empty();
            if (!m_eof)
                m_statement->setRowData(m_rows.front());
        } else {
            m_eof = !m_cursor->next();
        }
        m_row = &m_statement->row();
    }

    ~TIbDataSet() override
    {
        try {
            m_cursor.reset();
            if (const auto shelf = m_shelf.lock(); shelf && m_statement && shelf->statements.size() < 64)
                shelf->statements.try_emplace(m_driverText, std::move(*m_statement));
            m_statement.reset();
            if (m_own.isActive())
                m_own.commit();
        } catch (const fb::Error& e) {
            qCWarning(lcInterbase) << "closing a query failed:" << e.text();
        }
    }

    int ColumnCount() const override { return m_row->count(); }
    QString ColumnName(int column) const override { return m_row->column(column).alias; }
    int ColumnKind(int column) const override { return InterbaseResultKind(m_row->column(column)); }
    int RecordCount() const override { return m_buffered ? int(m_rows.size()) : -1; }
    bool Eof() const override { return m_eof; }

    void Next() override
    {
        if (m_eof)
            return;
        if (m_buffered) {
            if (++m_index >= m_rows.size())
                m_eof = true;
            else
                m_statement->setRowData(m_rows[m_index]);
            return;
        }
        Engine([&] { m_eof = !m_cursor->next(); });
    }

    // A failure of a later fetch or of reading a blob or value is an AbortError naming the
    // statement, as a failure of opening it is.
    bool IsNull(int column) const override { return m_row->isNull(column); }
    qint64 AsInteger(int column) const override
    {
        return IsNull(column) ? 0 : Engine([&] { return m_row->asInt64(column); });
    }
    double AsFloat(int column) const override
    {
        return IsNull(column) ? 0 : Engine([&] { return m_row->asDouble(column); });
    }
    double AsDateTime(int column) const override
    {
        return IsNull(column) ? 0 : Engine([&] { return m_row->asDateTimeNum(column); });
    }
    QString AsText(int column) const override
    {
        return IsNull(column) ? QString() : Engine([&] { return m_row->asText(column); });
    }
    QByteArray AsBytes(int column) const override
    {
        return IsNull(column) ? QByteArray() : Engine([&] { return m_row->asBytes(column); });
    }
    bool AsBoolean(int column) const override
    {
        return !IsNull(column) && Engine([&] { return m_row->asBool(column); });
    }
    void WriteBytesTo(int column, QIODevice& out) const override
    {
        Engine([&] { m_row->writeBytesTo(column, out); });
    }

    const fb::Row& Row() const { return *m_row; }

    // The column of every field of a row layout, worked out once per layout: every row of a
    // select is a copy of the same template.
    const std::vector<int>& ColumnsOf(const TZelFields& fields) const
    {
        // Lists of one layout identity have the same names in the same order.
        if (fields.LayoutId() != 0 && fields.LayoutId() == m_layoutId)
            return m_columns;
        m_layoutId = fields.LayoutId();
        bool same = int(m_layout.size()) == fields.Count();
        for (int i = 0; same && i < fields.Count(); ++i)
            same = m_layout[size_t(i)] == fields.GetField(i)->Name();
        if (!same) {
            m_layout.clear();
            m_columns.clear();
            for (const auto& field : fields) {
                m_layout.push_back(field->Name());
                m_columns.push_back(FindColumn(field->Name()));
            }
        }
        return m_columns;
    }

private:
    template <typename Call>
    auto Engine(Call&& call) const -> decltype(call())
    {
        try {
            return call();
        } catch (const fb::Error& e) {
            ThrowEngineError(e, m_text + QStringLiteral("\r\n") + e.text());
        }
    }

    QString m_text;
    fb::Transaction m_own;
    std::weak_ptr<TZelNativeInterbase::SelectShelf> m_shelf;
    QString m_driverText; // the key of the statement on the shelf
    std::optional<fb::Statement> m_statement;
    std::optional<fb::Cursor> m_cursor;
    const fb::Row* m_row = nullptr;
    bool m_eof = true;
    bool m_buffered = false;
    std::vector<std::vector<unsigned char>> m_rows;
    size_t m_index = 0;
    mutable std::vector<QString> m_layout;
    mutable std::vector<int> m_columns;
    mutable std::uint64_t m_layoutId = 0;
};

// The text of a value for the stored-procedure fields: numbers and dates in the Czech forms the
// rest of the system reads.
QString DisplayText(const fb::Row& row, int i)
{
    if (row.isNull(i))
        return QString();
    const fb::Column& c = row.column(i);
    switch (c.type) {
    case fb::SqlShort:
    case fb::SqlLong:
    case fb::SqlInt64:
        if (c.scale == 0)
            return QString::number(row.asInt64(i));
        return FloatToStr(row.asDouble(i));
    case fb::SqlFloat:
    case fb::SqlDouble:
    case fb::SqlDFloat: return FloatToStr(row.asDouble(i));
    case fb::SqlDate: return DateToStr(row.asDateTimeNum(i));
    case fb::SqlTimestamp: return DateTimeToStr(row.asDateTimeNum(i));
    case fb::SqlBoolean: return row.asBool(i) ? QStringLiteral("1") : QStringLiteral("0");
    default: return row.asText(i);
    }
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Type tables

int InterbaseResultKind(const fb::Column& c)
{
    switch (c.type) {
    case fb::SqlText:
    case fb::SqlVarying:
    case fb::SqlNull: return zft_string;
    case fb::SqlShort:
    case fb::SqlLong:
    case fb::SqlInt64: return c.scale == 0 ? zft_integer : zft_float;
    case fb::SqlFloat:
    case fb::SqlDouble:
    case fb::SqlDFloat: return zft_float;
    case fb::SqlDate: return zft_date;
    case fb::SqlTimestamp: return zft_datetime;
    case fb::SqlBlob: return c.isTextBlob() ? zft_memo : zft_stream;
    default: return zft_none; // boolean, time, arrays
    }
}

int InterbaseTableKind(const fb::Column& c)
{
    switch (c.type) {
    case fb::SqlNull: return zft_none;
    case fb::SqlText:
    case fb::SqlVarying: return zft_string;
    case fb::SqlShort: return c.scale == 0 ? zft_smallint : zft_float;
    case fb::SqlLong:
    case fb::SqlInt64: return c.scale == 0 ? zft_integer : zft_float;
    case fb::SqlFloat:
    case fb::SqlDouble:
    case fb::SqlDFloat: return zft_float;
    case fb::SqlBoolean: return zft_boolean;
    case fb::SqlDate: return zft_date;
    case fb::SqlTimestamp: return zft_datetime;
    case fb::SqlBlob: return c.isTextBlob() ? zft_memo : zft_stream;
    default: return -1;
    }
}

// ------------------------------------------------------------------------------------------------
// Stored procedures

TTvStoreProc::TTvStoreProc(TZelDBModel* model) : Model(model) {}

TTvStoreProc::~TTvStoreProc() = default;

void TTvStoreProc::Execute(const QString&) {}

TTvIbStoreProc::TTvIbStoreProc(TZelNativeInterbase* model) : TTvStoreProc(model) {}

void TTvIbStoreProc::Execute(const QString& procedureName)
{
    CheckIdentifier(procedureName);
    auto* model = static_cast<TZelNativeInterbase*>(Model);
    model->RunInTransaction([&](fb::Transaction& tr) {
        fb::Attachment& att = model->Connection();
        const fb::ProcedureParams declared = fb::procedureParams(att, tr, procedureName);
        for (const auto& field : Fields) {
            if (!declared.inputs.contains(field->Name(), Qt::CaseInsensitive))
                throw AbortError(QStringLiteral("Parameter %1 of the procedure %2 does not exist")
                                     .arg(field->Name(), procedureName));
        }
        QStringList markers;
        for (qsizetype i = 0; i < declared.inputs.size(); ++i)
            markers << QStringLiteral("?");
        const QString sql = QStringLiteral("EXECUTE PROCEDURE ") + procedureName +
                            (markers.isEmpty() ? QString() : u'(' + markers.join(QStringLiteral(", ")) + u')');
        fb::Statement statement(att, tr, sql, false);
        QStringList inputTexts;
        for (int i = 0; i < statement.paramCount() && i < declared.inputs.size(); ++i) {
            const TZelField* field = Fields.FindField(declared.inputs[i]);
            const QString text = field ? field->GetDisplayText() : QString();
            inputTexts << text;
            if (text.isEmpty()) {
                statement.set(i, std::monostate());
                continue;
            }
            // The display text is Czech: numbers and dates are read with the Czech rules here,
            // as the user typed them.
            switch (statement.param(i).type) {
            case fb::SqlFloat:
            case fb::SqlDouble:
            case fb::SqlDFloat: statement.set(i, StrToFloat(text)); break;
            case fb::SqlShort:
            case fb::SqlLong:
            case fb::SqlInt64:
                if (statement.param(i).scale != 0)
                    statement.set(i, StrToFloat(text));
                else
                    statement.set(i, text);
                break;
            case fb::SqlDate:
            case fb::SqlTimestamp:
            case fb::SqlTime: statement.set(i, fb::DateTimeNum{StrToDateTime(text)}); break;
            default: statement.set(i, text);
            }
        }
        statement.execute(tr);
        Fields.Clear();
        for (qsizetype i = 0; i < declared.inputs.size(); ++i)
            Fields.AddField(declared.inputs[i], zft_string, i < inputTexts.size() ? inputTexts[i] : QString());
        const fb::Row& row = statement.row();
        for (int i = 0; i < row.count(); ++i)
            Fields.AddField(row.column(i).alias, zft_string, DisplayText(row, i));
    });
}

// ------------------------------------------------------------------------------------------------
// The model

TZelNativeInterbase::TZelNativeInterbase() = default;

TZelNativeInterbase::~TZelNativeInterbase()
{
    try {
        Disconnect();
    } catch (const std::exception& e) {
        qCWarning(lcInterbase) << "closing the connection failed:" << e.what();
    }
}

void TZelNativeInterbase::Create()
{
    try {
        (void)fb::master();
    } catch (const fb::ClientMissing&) {
        throw AbortError(QString::fromLatin1(kClientMissing));
    }
}

void TZelNativeInterbase::CheckConnected() const
{
    if (!m_att.isAttached())
        throw AbortError(QStringLiteral("The database is not connected"));
}

void TZelNativeInterbase::Connect()
{
    CancelFetch();
    fb::ConnectParams params;
    params.database = GetDatabase();
    if (!User.isEmpty()) {
        params.user = User;
        params.password = Password;
    }
    params.charset = Charset.isEmpty() ? QStringLiteral("WIN1250") : Charset;
    try {
        m_att = fb::Attachment::attach(params);
    } catch (const fb::Error& e) {
        throw ConnectRefused(MaskPasswords(e.text(), Password), ConnectFailureReason(e));
    }
}

void TZelNativeInterbase::Disconnect()
{
    CancelFetch();
    DropPrepared();
    m_storedProc.reset();
    if (m_tr.isActive()) {
        // Work left in an open bracket was never confirmed: it is dropped, not committed.
        qCWarning(lcInterbase) << "disconnect with an open transaction: rolled back";
        try {
            m_tr.rollback();
        } catch (const fb::Error& e) {
            qCWarning(lcInterbase) << "rollback at disconnect failed:" << e.text();
        }
        SetInBracket(false);
    }
    ClearFieldCache();
    try {
        m_att.detach();
    } catch (const fb::Error& e) {
        ThrowEngineError(e, e.text());
    }
}

bool TZelNativeInterbase::InTransaction() const
{
    return m_tr.isActive();
}

void TZelNativeInterbase::BeginWork()
{
    if (m_tr.isActive())
        return; // the caller joins the open bracket
    try {
        CheckConnected();
        m_tr.start(m_att);
    } catch (const fb::Error& e) {
        ThrowEngineError(e, QStringLiteral("Error begin_work : %1").arg(e.text()));
    } catch (const AbortError& e) {
        throw AbortError(QStringLiteral("Error begin_work : %1").arg(e.message()));
    }
    SetInBracket(true);
}

void TZelNativeInterbase::CommitWork()
{
    if (!m_tr.isActive())
        return;
    // A background fetch reads in the bracket: committing under it would end its reads with an
    // invalid transaction and lose the rest of its rows.
    CheckNotFetching();
    if (!m_keepPrepared)
        DropPrepared();
    try {
        m_tr.commit();
    } catch (const fb::Error& e) {
        ThrowEngineError(e, QStringLiteral("Error commit_work : %1").arg(e.text()));
    }
    SetInBracket(false);
}

void TZelNativeInterbase::RollbackWork()
{
    if (!m_tr.isActive())
        return;
    CancelFetch(); // a cursor of the bracket cannot outlive it
    if (!m_keepPrepared)
        DropPrepared();
    try {
        m_tr.rollback();
    } catch (const fb::Error& e) {
        SetInBracket(false);
        ThrowEngineError(e, QStringLiteral("Error rollback_work : %1").arg(e.text()));
    }
    SetInBracket(false);
}

void TZelNativeInterbase::RunInTransaction(const std::function<void(fb::Transaction&)>& work)
{
    CheckNotFetching();
    CheckConnected();
    try {
        if (m_tr.isActive()) {
            work(m_tr);
            return;
        }
        fb::Transaction own;
        own.start(m_att);
        work(own); // a failure leaves `own` to roll back as it goes
        own.commit();
    } catch (const fb::Error& e) {
        ThrowEngineError(e, e.text());
    }
}

void TZelNativeInterbase::SetKeepPrepared(bool keep)
{
    m_keepPrepared = keep;
    if (!keep && !m_tr.isActive())
        DropPrepared();
}

fb::Statement& TZelNativeInterbase::Prepared(fb::Transaction& tr, const QString& sql, bool namedParams,
                                             std::optional<fb::Statement>& local)
{
    if (&tr != &m_tr) // outside the bracket: the caller's statement for this one run
        return local.emplace(m_att, tr, sql, namedParams);
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end())
        return *it->second;
    if (m_prepared.size() >= 64)
        DropPrepared();
    auto statement = std::make_unique<fb::Statement>(m_att, tr, sql, namedParams);
    return *m_prepared.emplace(sql, std::move(statement)).first->second;
}

bool TZelNativeInterbase::IsTransactionControlToSkip(const fb::Statement& statement, const QString& text) const
{
    if (!IsTransactionControl(statement.type()))
        return false;
    // The engine would end the transaction under our handle. Outside a bracket every statement
    // already commits on its own, so a script's COMMIT has nothing left to do; anything else would
    // end or replace a transaction this model owns.
    if (statement.type() == kCommitStatement && !InTransaction())
        return true;
    throw AbortError(QStringLiteral("Příkaz „%1“ nelze provést: transakce řídí program.").arg(text.trimmed()));
}

void TZelNativeInterbase::ExecSQL(const QStringList& lines)
{
    // The text goes to the engine as written: a procedure body's ":variable" is the engine's.
    const QString text = lines.join(u'\n') + u'\n';
    DropPrepared(); // DDL must find no statement of ours holding its table
    RunInTransaction([&](fb::Transaction& tr) {
        fb::Statement statement(m_att, tr, text, false);
        if (IsTransactionControlToSkip(statement, text))
            return;
        statement.execute(tr);
    });
}

int TZelNativeInterbase::NextId(const QString& table)
{
    CheckIdentifier(table);
    const QString sql = QStringLiteral("SELECT GEN_ID(GEN_") + table.toUpper() + QStringLiteral(", 1) FROM RDB$DATABASE");
    RunInTransaction([&](fb::Transaction& tr) {
        std::optional<fb::Statement> local;
        fb::Statement& statement = Prepared(tr, sql, false, local);
        // A singleton select: the one row comes back with the execute, no cursor needed.
        statement.execute(tr);
        if (statement.row().isNull(0))
            return;
        const qint64 value = statement.row().asInt64(0);
        // Keys are 32-bit here; a generator beyond that must not wrap into another row's key.
        if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
            throw AbortError(QStringLiteral("The generator GEN_%1 gave %2, beyond the range of a key")
                                 .arg(table.toUpper())
                                 .arg(value));
        LastId = int(value);
    });
    return LastId;
}

// The value an insert binds for a field, as the general path gets it from the field's parameter
// copy: texts and numbers are read from the trimmed display text, dates from their number (NULL
// when it is 0 or below); a number the field keeps beside its text is the number the text reads
// as, and is taken without reading the text. The field's text is read once, for the test of
// blankness and the value alike. Refuse when a field that is not blank is not one of the plain
// classes of its kind or its text does not convert: the general path then runs and fails as it
// always did.
TZelNativeInterbase::InsertBinding TZelNativeInterbase::InsertValue(const TZelField& field, InsertParam& value)
{
    const std::type_info& type = typeid(field);
    switch (field.Kind()) {
    case zft_string:
    case zft_memo: {
        if (type != typeid(TZelStringField) && type != typeid(TZelMemoField))
            break;
        value.text = field.GetText();
        const QStringView trimmed = TrimBlanksView(value.text);
        if (trimmed.isEmpty())
            return InsertBinding::Skip;
        value.type = InsertParam::Text;
        value.from = trimmed.data() - value.text.constData();
        value.length = trimmed.size();
        return InsertBinding::Bind;
    }
    case zft_integer:
    case zft_smallint: {
        if (type != typeid(TZelIntegerField) && type != typeid(TZelSmallintField))
            break;
        qint64 stored = 0;
        if (static_cast<const TZelIntegerField&>(field).StoredInteger(stored)) {
            value.type = InsertParam::Integer;
            value.integer = stored;
            return InsertBinding::Bind;
        }
        int number = 0;
        const QString text = TrimBlanks(field.GetText());
        if (text.isEmpty())
            return InsertBinding::Skip;
        if (!Fmt().TryStrToInt(text, number))
            return InsertBinding::Refuse;
        value.type = InsertParam::Integer;
        value.integer = number;
        return InsertBinding::Bind;
    }
    case zft_float: {
        if (type != typeid(TZelFloatField))
            break;
        double number = 0;
        if (static_cast<const TZelFloatField&>(field).StoredFloat(number)) {
            value.type = InsertParam::Float;
            value.number = number;
            return InsertBinding::Bind;
        }
        const QString text = TrimBlanks(field.GetText());
        if (text.isEmpty())
            return InsertBinding::Skip;
        if (!Fmt().TryStrToFloat(text, number))
            return InsertBinding::Refuse;
        value.type = InsertParam::Float;
        value.number = number;
        return InsertBinding::Bind;
    }
    case zft_date:
    case zft_datetime: {
        if (type != typeid(TZelDateField) && type != typeid(TZelDateTimeField))
            break;
        if (field.IsEmpty())
            return InsertBinding::Skip;
        // Every day number is a date, those before 30.12.1899 (0 and below) too.
        const double days = static_cast<const TZelDateField&>(field).DateValue();
        if (!(days < 2958466.0)) // beyond the year 9999 the display text cannot be made
            return InsertBinding::Refuse;
        value.type = InsertParam::DateTime;
        value.number = days;
        return InsertBinding::Bind;
    }
    default: break;
    }
    return field.IsEmpty() ? InsertBinding::Skip : InsertBinding::Refuse;
}

bool TZelNativeInterbase::InsertPlan::Fits(const QString& name, const TZelFields& list,
                                           const std::vector<TZelField*>& fields, const std::vector<int>& places)
{
    if (!statement || fields.size() != written.size() || name != table)
        return false;
    if (layout != 0 && list.LayoutId() == layout && places == positions)
        return true;
    for (size_t i = 0; i < fields.size(); ++i) {
        // A caller that builds a list per row names its fields from the same texts each time, and
        // a field keeps the text it was named with: the same characters, no comparing needed.
        const QString& name = fields[i]->Name();
        const QString& planned = written[i].first;
        const bool sameText = name.constData() == planned.constData() && name.size() == planned.size();
        if (fields[i]->Kind() != written[i].second || (!sameText && name != planned))
            return false;
    }
    layout = list.LayoutId();
    positions = places;
    return true;
}

bool TZelNativeInterbase::MakeInsertPlan(const QString& table, const std::vector<TZelField*>& written,
                                         const TZelField* key)
{
    if (m_insertPlan.statement) {
        if (m_otherInsertPlans.size() >= 16)
            m_otherInsertPlans.erase(m_otherInsertPlans.begin());
        m_otherInsertPlans.push_back(std::move(m_insertPlan));
    }
    m_insertPlan = {};
    QStringList names;
    QStringList placeholders;
    QString markers;
    try {
        CheckIdentifier(table);
        for (const TZelField* field : written) {
            CheckIdentifier(field->Name());
            names << field->Name();
            placeholders << u':' + field->Name();
            if (!markers.isEmpty())
                markers += QStringLiteral(", ");
            if (field == key)
                markers += QStringLiteral("GEN_ID(GEN_") + table.toUpper() + QStringLiteral(", 1)");
            else
                markers += placeholders.last(); // named: a failing value names its field
        }
    } catch (const AbortError&) {
        return false;
    }
    const QString joined = names.join(QStringLiteral(", "));
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral("\n(") + joined + QStringLiteral(") VALUES\n(") +
                  markers + u')';
    if (key)
        sql += QStringLiteral("\nRETURNING ") + key->Name();

    std::optional<fb::Statement> local;
    fb::Statement* statement = nullptr;
    try {
        statement = &Prepared(m_tr, sql, true, local);
    } catch (const fb::Error&) {
        return false; // the general path reports it (a missing generator before any insert)
    }
    const int params = int(written.size()) - (key ? 1 : 0);
    if (statement->paramCount() != params || (key && statement->row().count() != 1))
        return false;
    m_insertPlan.table = table;
    m_insertPlan.written.reserve(written.size());
    for (const TZelField* field : written)
        m_insertPlan.written.emplace_back(field->Name(), field->Kind());
    m_insertPlan.statement = statement;
    // The statement text messages and the statement log show, the same as the general path's.
    m_insertPlan.text = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + joined +
                        QStringLiteral(") VALUES  (") + placeholders.join(QStringLiteral(", ")) + QStringLiteral(") ");
    return true;
}

bool TZelNativeInterbase::TakeOtherInsertPlan(const QString& table, const TZelFields& list,
                                              const std::vector<TZelField*>& fields, const std::vector<int>& places)
{
    for (auto plan = m_otherInsertPlans.rbegin(); plan != m_otherInsertPlans.rend(); ++plan) {
        if (plan->Fits(table, list, fields, places)) {
            std::swap(*plan, m_insertPlan);
            return true;
        }
    }
    return false;
}

bool TZelNativeInterbase::InsertInOneStatement(TZelFields& fields, const QString& table)
{
    // What the general path would insert: the key (it always gets a value) and every other field
    // of kinds 0 to 9 that is not empty, in list order.
    TZelField* key = nullptr;
    std::vector<TZelField*>& written = m_insertWritten;
    std::vector<int>& places = m_insertPositions;
    std::vector<InsertParam>& values = m_insertValues;
    written.clear();
    places.clear();
    values.clear();
    int place = -1;
    for (const auto& field : fields) {
        ++place;
        if (field->Kind() > zft_smallint)
            continue;
        if (field->Kind() == zft_autoinc) {
            if (key)
                return false; // several keys: each draws its own value, as before
            key = field.get();
        } else {
            InsertParam& value = values.emplace_back();
            const InsertBinding binding = InsertValue(*field, value);
            if (binding == InsertBinding::Refuse)
                return false;
            if (binding == InsertBinding::Skip) {
                values.pop_back();
                continue;
            }
        }
        written.push_back(field.get());
        places.push_back(place);
    }
    if (written.empty())
        return false;
    if (!m_insertPlan.Fits(table, fields, written, places) && !TakeOtherInsertPlan(table, fields, written, places)) {
        if (!MakeInsertPlan(table, written, key))
            return false;
        m_insertPlan.layout = fields.LayoutId();
        m_insertPlan.positions = places;
    }
    fb::Statement& statement = *m_insertPlan.statement;
    // Kept apart from the plan: the key field's change event may run another insert.
    const QString text = m_insertPlan.text;
    qint64 generated = 0;
    try {
        // Each value straight into the statement's message, converted as a bound Value would be.
        for (size_t param = 0; param < values.size(); ++param) {
            const InsertParam& value = values[param];
            switch (value.type) {
            case InsertParam::Integer: statement.setInt64(int(param), value.integer); break;
            case InsertParam::Float: statement.setDouble(int(param), value.number); break;
            case InsertParam::DateTime: statement.setDateTime(int(param), fb::DateTimeNum{value.number}); break;
            case InsertParam::Text:
                statement.setText(int(param), QStringView(value.text).sliced(value.from, value.length));
                break;
            }
        }
        statement.execute(m_tr);
        if (key)
            generated = statement.row().asInt64(0);
    } catch (const fb::Error& e) {
        ThrowEngineError(e, text + QStringLiteral("\r\n") + e.text());
    }
    if (key) {
        // Keys are 32-bit here; a generator beyond that must not wrap into another row's key.
        if (generated > std::numeric_limits<int>::max() || generated < std::numeric_limits<int>::min())
            throw AbortError(QStringLiteral("The generator GEN_%1 gave %2, beyond the range of a key")
                                 .arg(table.toUpper())
                                 .arg(generated));
        LastId = int(generated);
        key->SetAsInteger(LastId);
    }
    if (StatementLog)
        WriteStatementLog(zsk_insert, text);
    return true;
}

void TZelNativeInterbase::Insert(TZelFields& fields, const QString& table)
{
    CheckConnected();
    WithOwnBracket([&] {
        // The key is drawn from the generator inside the insert itself and read back from it.
        if (InsertInOneStatement(fields, table))
            return;
        // A key field always gets a fresh generator value, whatever it held.
        for (const auto& field : fields) {
            if (field->Kind() == zft_autoinc)
                field->SetAsInteger(NextId(table));
        }
        InsertSQL(fields, table);
    });
}

void TZelNativeInterbase::Update(const TZelFields& fields, const TZelFields* where, const QString& table)
{
    CheckConnected();
    WithOwnBracket([&] { UpdateSQL(fields, where, table, true); });
}

void TZelNativeInterbase::Delete(const TZelFields* where, const QString& table)
{
    CheckConnected();
    WithOwnBracket([&] { DeleteSQL(where, table); });
}

void TZelNativeInterbase::ExecuteStatement(const TZelStatement& statement)
{
    RunInTransaction([&](fb::Transaction& tr) {
        std::optional<fb::Statement> local;
        fb::Statement& st = Prepared(tr, statement.DriverText(), true, local);
        if (IsTransactionControlToSkip(st, statement.Text()))
            return;
        BindParams(st, statement.Params.get());
        st.execute(tr);
        if (CountAffectedRows && (st.type() == 3 || st.type() == 4)) // update, delete
            SetRowsAffected(int(st.affectedRows()));
    });
}

std::unique_ptr<TZelDataSet> TZelNativeInterbase::OpenStatement(const TZelStatement& statement)
{
    CheckConnected();
    const TZelSelector* selector = CurrentSelector();
    const bool fetchAll = selector && selector->Background;
    // A select of a bracket reuses its statement from an earlier bracket while they are kept.
    const bool lend = m_keepPrepared && m_tr.isActive() && !fetchAll;
    if (lend && !m_selectShelf)
        m_selectShelf = std::make_shared<SelectShelf>();
    try {
        return std::make_unique<TIbDataSet>(m_att, m_tr.isActive() ? &m_tr : nullptr, statement, fetchAll,
                                            lend ? m_selectShelf : nullptr);
    } catch (const fb::Error& e) {
        ThrowEngineError(e, e.text());
    }
}

void TZelNativeInterbase::Select(TZelSelector& selector)
{
    SelectSQL(selector, TemplateRule::EveryQuery, CountRule::AfterReading);
}

void TZelNativeInterbase::WriteColumnTo(TZelSelector& selector, const QString& column, QIODevice& out)
{
    CheckNotFetching();
    SetCurrentSelector(&selector);
    const TZelStatement statement = MakeSelectStatement(selector);
    const std::unique_ptr<TZelDataSet> dataset = OpenQuery(statement);
    WriteStatementLog(zsk_select, statement.Text());
    const int index = dataset->FindColumn(column);
    if (index < 0 || dataset->Eof())
        throw AbortError(QStringLiteral("Nebyl nalezen záznam \r\n") + statement.Text());
    dataset->WriteBytesTo(index, out);
}

void TZelNativeInterbase::ReadRecord(const TZelDataSet& dataset, TZelFields& fields)
{
    const auto* ib = dynamic_cast<const TIbDataSet*>(&dataset);
    if (!ib) {
        TZelDBModel::ReadRecord(dataset, fields);
        return;
    }
    const std::vector<int>& columns = ib->ColumnsOf(fields);
    // A row of a select has no hooks: its values are stored quietly and the row flagged once.
    const bool quiet = fields.Unobserved();
    bool changed = false;
    for (int i = 0; i < fields.Count(); ++i) {
        const int column = columns[size_t(i)];
        if (column < 0)
            continue;
        TZelField& field = *fields.GetField(i);
        if (field.Kind() == zft_boolean) {
            // Through the text, as the engine renders it ("true"/"false", or 1/0 of a number).
            if (!ib->IsNull(column))
                field.SetText(ib->AsText(column));
        } else if (quiet) {
            changed |= LoadField(*ib, column, field);
        } else {
            ReadField(*ib, column, field);
        }
    }
    if (changed)
        fields.SetModified(true);
}

std::unique_ptr<TZelFields> TZelNativeInterbase::GetTableFields(const QString& table)
{
    if (auto cached = GetCachedFields(table))
        return cached;
    CheckIdentifier(table);
    auto fields = std::make_unique<TZelFields>();
    RunInTransaction([&](fb::Transaction& tr) {
        fb::Statement statement(m_att, tr, QStringLiteral("SELECT * FROM ") + table + QStringLiteral("\nWHERE 0=1"),
                                false);
        for (const fb::Column& column : statement.columns()) {
            const int kind = InterbaseTableKind(column);
            if (kind >= 0)
                fields->AddField(column.alias, kind);
        }
    });
    CacheFields(table, *fields);
    return fields;
}

void TZelNativeInterbase::RefreshTableNames()
{
    QStringList names;
    RunInTransaction([&](fb::Transaction& tr) {
        fb::Statement statement(m_att, tr,
                                QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                               "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"),
                                false);
        fb::Cursor cursor = statement.open(tr);
        while (cursor.next())
            names << cursor.row().asText(0).toLower();
    });
    names.sort();
    TableNames = names;
}

TTvStoreProc* TZelNativeInterbase::GetStoredProc()
{
    if (!m_storedProc)
        m_storedProc = std::make_unique<TTvIbStoreProc>(this);
    return m_storedProc.get();
}

void RegisterNativeInterbase()
{
    RegisterModelFactory(QStringLiteral("NATIVE-INTERBASE"), [] { return std::make_unique<TZelNativeInterbase>(); });
}

} // namespace beacon
