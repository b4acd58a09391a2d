/*
 * Reads and writes action files and keeps the process's add-in registry. An action file is an XML
 * document whose Actions element holds Action elements; each becomes a script item whose fields,
 * nested Children list and Breaks lines are read from and written back to the DOM. The file list
 * loads the *.xml files of a folder and indexes their scripts by object type on demand. The
 * library list turns compiled-in add-in definitions into loaded libraries and initializes them
 * after the action files are loaded. It then creates extensions and viewers from their
 * registrations and finally applies the command-line arguments.
 */
#include "addins.h"

#include "base/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace beacon::objects {

namespace {


// Names compare without case, so "actions" matches "Actions".
bool IsElement(const QDomNode& node, const QString& name)
{
    return node.isElement() && node.nodeName().compare(name, Qt::CaseInsensitive) == 0;
}

// Returns only the first matching child element, or a null element when none matches.
QDomElement ChildElement(const QDomElement& parent, const QString& name)
{
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (IsElement(node, name))
            return node.toElement();
    }
    return QDomElement();
}

// A text node is appended only for non-empty text, so an empty value writes an empty element.
QDomElement AddElement(QDomElement& parent, const QString& name, const QString& text = QString())
{
    QDomElement element = parent.ownerDocument().createElement(name);
    if (!text.isEmpty())
        element.appendChild(parent.ownerDocument().createTextNode(text));
    parent.appendChild(element);
    return element;
}

} // namespace

TPelViewer::~TPelViewer() = default;

// ------------------------------------------------------------------------------------------------
// Script items of action files

TPelObjectScriptItem::TPelObjectScriptItem(TPelObject* owner) : TPelScriptMaker(owner) {}
TPelObjectScriptItem::~TPelObjectScriptItem() = default;

// The child list is made on first use, so an item read without a Children element still has an
// empty list to write.
TPelObjectScriptList& TPelObjectScriptItem::Children()
{
    if (!m_children)
        m_children = std::make_unique<TPelObjectScriptList>(this);
    return *m_children;
}

void TPelObjectScriptItem::ReadXML(const QDomElement& action)
{
    // Each child element is a Children list, a Breaks list, or the value of the field with the
    // same name. Text nodes and unknown names are skipped.
    for (QDomNode node = action.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        const QString name = element.tagName();
        if (name.compare(QStringLiteral("Children"), Qt::CaseInsensitive) == 0) {
            Children().ReadXML(element);
            continue;
        }
        if (name.compare(QStringLiteral("Breaks"), Qt::CaseInsensitive) == 0) {
            // Only Line elements whose trimmed text is an integer add a break: "<Line> 12 </Line>"
            // adds 12, and "<Line>x</Line>" adds nothing.
            for (QDomNode line = element.firstChild(); !line.isNull(); line = line.nextSibling()) {
                bool ok = false;
                const int number = line.toElement().text().trimmed().toInt(&ok);
                if (IsElement(line, QStringLiteral("Line")) && ok)
                    AddBreak(number);
            }
            continue;
        }
        TZelField* field = Fields.FindField(name);
        if (!field)
            continue;
        const QString text = element.text();
        try {
            // Stream fields hold base64 text, and integer fields keep their value when the text is
            // not an integer. Other fields take the text only when TextFitsField accepts it.
            if (auto* stream = dynamic_cast<TZelStreamField*>(field)) {
                stream->Stream() = QByteArray::fromBase64(text.trimmed().toLatin1());
            } else if (field->Kind() == zft_integer) {
                bool ok = false;
                const int value = text.trimmed().toInt(&ok);
                if (ok)
                    field->SetAsInteger(value);
            } else if (TextFitsField(*field, text)) {
                field->SetText(text);
            }
        } catch (const std::exception&) {
            // A value the field cannot take leaves it as it was.
        }
    }
    // The item is marked unmodified after reading, since every value came from the file.
    Fields.SetModified(false);
}

void TPelObjectScriptItem::WriteXML(QDomElement& into)
{
    QDomElement action = AddElement(into, QStringLiteral("Action"));
    // Every field is written, empty ones included, in the order Fields iterates; stream fields go
    // back as base64.
    for (const auto& field : Fields) {
        if (const auto* stream = dynamic_cast<const TZelStreamField*>(field.get()))
            AddElement(action, field->Name(), QString::fromLatin1(stream->GetStream().toBase64()));
        else
            AddElement(action, field->Name(), field->GetText());
    }
    // Children and Breaks are always written, even when empty.
    QDomElement children = AddElement(action, QStringLiteral("Children"));
    Children().WriteXML(children);
    QDomElement breaks = AddElement(action, QStringLiteral("Breaks"));
    for (const int line : std::as_const(Breaks))
        AddElement(breaks, QStringLiteral("Line"), QString::number(line));
}

bool TPelObjectScriptItem::EndEdit()
{
    // missing returns true for an empty field whether or not an application is reachable to take
    // the error.
    auto missing = [this](const QString& field, const QString& error) {
        if (!FieldText(field).trimmed().isEmpty())
            return false;
        if (TPelApplication* app = GetApplication())
            app->Error.SetError(ObjectType, QStringLiteral("ObjectScriptItem"), error, 2, QString());
        return true;
    };
    if (missing(QStringLiteral("name"), QStringLiteral("macro_name_filled")) ||
        missing(QStringLiteral("caption"), QStringLiteral("macro_caption_filled")))
        return false;
    // Bit 1 of "state" waives the script file name: state 3 needs no script file, state 2 does.
    if (!(IntegerOrZero(&Fields, QStringLiteral("state")) & 1) &&
        missing(QStringLiteral("scriptfilename"), QStringLiteral("macro_script_filled")))
        return false;
    return TPelScriptMaker::EndEdit();
}

TPelItemObject* TPelObjectScriptList::NewItem()
{
    // The new item is held as pending until AddItem takes it in or FreePending drops it, as
    // LoadFolder does on failure.
    return AdoptPending(std::make_unique<TPelObjectScriptItem>(this));
}

TPelObjectScriptItem* TPelObjectScriptList::Script(int index) const
{
    return static_cast<TPelObjectScriptItem*>(GetItem(index));
}

TPelObjectScriptItem* TPelObjectScriptList::FindByName(const QString& name) const
{
    return static_cast<TPelObjectScriptItem*>(FindByFieldValue(QStringLiteral("name"), name));
}

void TPelObjectScriptList::ReadXML(const QDomElement& element)
{
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!IsElement(node, QStringLiteral("Action")))
            continue;
        // The order is the count before adding plus one, so the items get 1, 2, 3 in document
        // order.
        auto* item = static_cast<TPelObjectScriptItem*>(NewItem());
        item->ReadXML(node.toElement());
        item->SetOrder(Count() + 1);
        AddItem(item);
    }
}

void TPelObjectScriptList::WriteXML(QDomElement& into)
{
    for (int i = 0; i < Count(); ++i)
        Script(i)->WriteXML(into);
}

// ------------------------------------------------------------------------------------------------
// Action files

TPelFileScriptItem::TPelFileScriptItem(TPelObject* owner)
    : TPelItemObject(owner), m_scripts(std::make_unique<TPelObjectScriptList>(this))
{
    Fields.AddField(QStringLiteral("name"), zft_string);
    Document.RefuseExternalEntities();
}

TPelFileScriptItem::~TPelFileScriptItem() = default;

void TPelFileScriptItem::LoadFile(const QString& fileName)
{
    Document.LoadFrom(fileName);
    Document.SetFileName(fileName);
    Fields.FindField(QStringLiteral("name"))->SetAsString(fileName);
    ReadDocument();
}

// Unlike LoadFile, this sets neither the document's file name nor the "name" field.
void TPelFileScriptItem::LoadBytes(const QByteArray& bytes)
{
    Document.LoadFromBytes(bytes);
    ReadDocument();
}

void TPelFileScriptItem::ReadDocument()
{
    // A fresh list replaces the old one, so a second load does not append to the first. Without an
    // Actions element the list stays empty.
    m_scripts = std::make_unique<TPelObjectScriptList>(this);
    const QDomElement actions = ChildElement(Document.DOM().documentElement(), QStringLiteral("Actions"));
    if (!actions.isNull())
        m_scripts->ReadXML(actions);
}

void TPelFileScriptItem::WriteDocument()
{
    QDomDocument& dom = Document.DOM();
    // An empty document gets an ActionFile root before the actions are written.
    if (dom.documentElement().isNull())
        Document.New(QStringLiteral("ActionFile"));
    QDomElement root = dom.documentElement();
    // Every Actions child is removed, searching again after each removal, and then one new Actions
    // element is written. The root's other children stay.
    for (QDomElement old = ChildElement(root, QStringLiteral("Actions")); !old.isNull();
         old = ChildElement(root, QStringLiteral("Actions")))
        root.removeChild(old);
    QDomElement actions = AddElement(root, QStringLiteral("Actions"));
    m_scripts->WriteXML(actions);
}

void TPelFileScriptItem::SaveFile()
{
    WriteDocument();
    Document.Save();
}

QString TPelFileScriptItem::ToXML()
{
    WriteDocument();
    return Document.ToText();
}

TPelItemObject* TPelFileScriptList::NewItem()
{
    return AdoptPending(std::make_unique<TPelFileScriptItem>(this));
}

TPelFileScriptItem* TPelFileScriptList::File(int index) const
{
    return static_cast<TPelFileScriptItem*>(GetItem(index));
}

void TPelFileScriptList::LoadFolder(const QString& folder)
{
    // The type index is cleared even when the folder is empty, since it points at scripts of the
    // loaded files.
    m_byType.clear();
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // Files are taken in name order. A file that fails to load is logged, freed and skipped, and
    // the rest still load.
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        auto* item = static_cast<TPelFileScriptItem*>(NewItem());
        try {
            item->LoadFile(dir.filePath(name));
        } catch (const std::exception& e) {
            if (TPelApplication* app = GetApplication())
                WriteFrameworkLog(*app, dir.filePath(name) + QStringLiteral(": ") + ErrorText(e));
            FreePending(item);
            continue;
        }
        item->SetOrder(Count() + 1);
        AddItem(item);
    }
}

// The index for a type is built on the first call and returned as it is until LoadFolder clears
// it. It holds only top-level scripts whose "typeobject" equals the type, in file order and then
// script order.
const TPelScriptReferenceList& TPelFileScriptList::ScriptsOfType(int objectType)
{
    auto found = m_byType.find(objectType);
    if (found != m_byType.end())
        return found->second;
    TPelScriptReferenceList& scripts = m_byType[objectType];
    for (int f = 0; f < Count(); ++f) {
        TPelObjectScriptList& list = File(f)->Scripts();
        for (int i = 0; i < list.Count(); ++i) {
            if (IntegerOrZero(&list.Script(i)->Fields, QStringLiteral("typeobject")) == objectType)
                scripts.push_back(list.Script(i));
        }
    }
    return scripts;
}

TPelObjectScriptItem* TPelFileScriptList::EventScript(int objectType, const QString& event)
{
    // With no files the index is not consulted, so no empty entry is made for the type.
    if (Count() == 0)
        return nullptr;
    // Only top-level scripts named "Events" are searched, and the first child named after the
    // event wins.
    for (TPelObjectScriptItem* item : ScriptsOfType(objectType)) {
        if (item->FieldText(QStringLiteral("name")).compare(QStringLiteral("Events"), Qt::CaseInsensitive) == 0) {
            if (TPelObjectScriptItem* script = item->Children().FindByName(event))
                return script;
        }
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// Library registry

TPelLibraryList::TPelLibraryList() = default;
TPelLibraryList::~TPelLibraryList() = default;

TPelLibraryList& ProcessLibraries()
{
    // One list per process, made on the first call.
    static TPelLibraryList libraries;
    return libraries;
}

void TPelLibraryList::Log(const QString& key, const QVariantList& values)
{
    if (Application)
        Application->Log(key, values);
}

void TPelLibraryList::RegisterAddin(TPelAddinDefinition definition)
{
    m_compiledIn.push_back(std::move(definition));
}

// The definition is found by file name alone, without path or case: "addins/MAIL.BPL" matches a
// definition named "mail.bpl".
TPelLibrary* TPelLibraryList::LoadLibrary(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const TPelAddinDefinition* definition = nullptr;
    for (const TPelAddinDefinition& candidate : m_compiledIn) {
        if (candidate.fileName.compare(name, Qt::CaseInsensitive) == 0) {
            definition = &candidate;
            break;
        }
    }
    if (!definition) {
        // Add-ins are part of the program; no code is loaded from a file.
        Log(QStringLiteral("peludllreg.addin_not_compiled_in__s"), {name});
        if (Application)
            Application->Error.SetError(0, QStringLiteral("LibraryList"), QStringLiteral("addin_not_compiled_in"), 2, name);
        return nullptr;
    }
    Log(QStringLiteral("peludllreg.loading_library__s"), {name});
    // A definition already loaded returns its library: the "loading" line is still logged, but no
    // new number is used.
    for (const auto& library : m_libraries) {
        if (library->definition == definition)
            return library.get();
    }
    auto library = std::make_unique<TPelLibrary>();
    // Numbers start at 1 and grow by one with each new library.
    library->number = ++m_numbers;
    library->fileName = definition->fileName;
    library->definition = definition;
    // A version is set only when some part is non-zero. The translated text is used, or the
    // fallback format when that text is empty.
    if (definition->major || definition->minor || definition->build) {
        const QVariantList parts{definition->major, definition->minor, definition->build};
        QString version = Application ? Application->Text(QStringLiteral("peludllreg._d_d_build__d"), parts) : QString();
        library->version = version.isEmpty() ? SafeFormat(QStringLiteral("%d.%d build %d"), parts) : version;
    }
    m_libraries.push_back(std::move(library));
    TPelLibrary& loaded = *m_libraries.back();
    if (OnLibraryLoaded)
        OnLibraryLoaded(name, loaded);
    Log(QStringLiteral("peludllreg._s_s_is_version__s__date__s"), {QString(), name, loaded.version, QString()});
    return &loaded;
}

void TPelLibraryList::LoadAll(const QString& mask, const QStringList& arguments)
{
    // An empty mask matches every definition. The wildcard must match the whole file name, without
    // case: "mail*" matches "Mail.bpl".
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask.isEmpty() ? QStringLiteral("*") : mask),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const TPelAddinDefinition& definition : m_compiledIn) {
        // This definition is never loaded through LoadAll, whatever the mask.
        if (definition.fileName.toLower() == QLatin1String("peladdin.bpl"))
            continue;
        if (pattern.match(definition.fileName).hasMatch())
            LoadLibrary(definition.fileName);
    }
    // Initialization runs even when nothing matched the mask.
    InitializeAll(arguments);
}

void TPelLibraryList::InitializeAll(const QStringList& arguments)
{
    // The order is: action files from the "actions_directory" setting, then OnBeforeInit, then
    // each library's initialize in load order, then the command line. Without an application, only
    // the logging and OnBeforeInit run.
    FileScripts.Application = Application;
    if (Application)
        FileScripts.LoadFolder(ExpandPathMacros(*Application, Application->Setting(QStringLiteral("actions_directory"))));
    Log(QStringLiteral("peludllreg.before_initializing_libraries"));
    if (OnBeforeInit)
        OnBeforeInit();
    for (const auto& library : m_libraries) {
        Log(QStringLiteral("peludllreg.initializing_library__s"), {library->fileName});
        if (library->definition->initialize && Application)
            library->definition->initialize(*Application);
    }
    if (Application)
        ProcessParameters(*Application, arguments);
}

void TPelLibraryList::UnloadLibrary(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    // Every loaded library of that name is removed and logged; an unknown name removes nothing.
    std::erase_if(m_libraries, [&](const auto& library) {
        if (library->fileName.compare(name, Qt::CaseInsensitive) != 0)
            return false;
        Log(QStringLiteral("peludllreg.destroy_library__s"), {library->fileName});
        return true;
    });
}

// The pointers point into the loaded libraries' definitions, in load order and then registration
// order.
std::vector<const TPelExtensionRegistration*> TPelLibraryList::Extensions() const
{
    std::vector<const TPelExtensionRegistration*> all;
    for (const auto& library : m_libraries) {
        for (const TPelExtensionRegistration& registration : library->definition->extensions)
            all.push_back(&registration);
    }
    return all;
}

std::unique_ptr<TPelExtension> TPelLibraryList::CreateByName(const QString& name, TPelObject& object)
{
    // The first registration whose name matches without case creates the extension; when none
    // matches, the result is nullptr.
    const QString wanted = name.toLower();
    for (const TPelExtensionRegistration* registration : Extensions()) {
        if (registration->name.toLower() == wanted)
            return registration->create(object);
    }
    return nullptr;
}

std::unique_ptr<TPelViewer> TPelLibraryList::CreateViewer(TPelObject* owner, int objectType, const QVariant& argument)
{
    for (const auto& library : m_libraries) {
        // The first viewer registered for the type decides. Its result is returned even when it
        // creates nothing, and later registrations are not tried.
        for (const TPelViewerRegistration& viewer : library->definition->viewers) {
            if (viewer.objectType != objectType)
                continue;
            std::unique_ptr<TPelViewer> created = viewer.create(owner);
            if (created) {
                created->Argument = argument;
                created->RegisteredName = viewer.name;
            }
            return created;
        }
    }
    // Only when no registration exists for the type is the translated message, or the built-in
    // one, thrown as AbortError.
    QString text = Application ? Application->Text(QStringLiteral("peludllreg.can_not_find_viewer"), {objectType}) : QString();
    if (text.isEmpty())
        text = QStringLiteral("Prohlížeč pro typ objektu %1 nebyl nalezen").arg(objectType);
    throw AbortError(text);
}

// ------------------------------------------------------------------------------------------------
// Command line

namespace {

struct OpenRule
{
    QStringList extensions;
    const char* model;
    const char* dialect;
    bool folder; // alias and name are the file's folder; the table is made current
};

// Each rule maps lower-case extensions to a model and dialect for the new connection. Folder rules
// make the file's folder the connection and select the table named after the file.
const OpenRule kOpenRules[] = {
    {{QStringLiteral(".gdb"), QStringLiteral(".fdb")}, "NATIVE-INTERBASE", "Firebird", false},
    {{QStringLiteral(".mdb")}, "ADO-MSACCESS", "Microsoft Access", false},
    {{QStringLiteral(".dbf")}, "NATIVE-DBF", "File Systems", true},
    {{QStringLiteral(".db"), QStringLiteral(".mb"), QStringLiteral(".px")}, "BDE-PDX", "Borland Paradox", true},
};

// Adds a string field when the item has none of that name.
void SetField(TPelItemObject& item, const QString& name, const QString& value)
{
    TZelField* field = item.Fields.FindField(name);
    if (!field)
        field = item.Fields.AddField(name, zft_string);
    field->SetAsString(value);
}

void OpenDatabase(TPelApplication& app, const QString& file)
{
    const QFileInfo info(file);
    // The suffix is lower-cased and given a dot, so "Data.FDB" gives ".fdb". A file without a
    // suffix gives "." and matches no rule.
    const QString extension = u'.' + info.suffix().toLower();
    const OpenRule* rule = nullptr;
    for (const OpenRule& candidate : kOpenRules) {
        if (candidate.extensions.contains(extension))
            rule = &candidate;
    }
    TPelListObject* connections = app.FindProject(QStringLiteral("connections"));
    // An unknown extension or a missing "connections" project adds nothing.
    if (!rule || !connections)
        return;
    TPelItemObject* item = connections->NewItem();
    item->IsNew = true;
    item->BeginEdit();
    item->Prepare();
    SetField(*item, QStringLiteral("model"), QLatin1String(rule->model));
    SetField(*item, QStringLiteral("dialect"), QLatin1String(rule->dialect));
    if (rule->folder) {
        SetField(*item, QStringLiteral("alias"), info.absolutePath());
        SetField(*item, QStringLiteral("coname"), info.absolutePath());
    } else if (extension == QLatin1String(".mdb")) {
        SetField(*item, QStringLiteral("alias"),
                 SafeFormat(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False"), {file}));
        SetField(*item, QStringLiteral("coname"), info.fileName());
    } else {
        // The login and password are asked for when the connection opens; none is built in.
        SetField(*item, QStringLiteral("alias"), file);
        SetField(*item, QStringLiteral("coname"), info.fileName());
        SetField(*item, QStringLiteral("login"), QString());
        SetField(*item, QStringLiteral("passwd"), QString());
    }
    // When EndEdit refuses the connection, no table is made current.
    if (!item->EndEdit())
        return;
    if (rule->folder) {
        // The table named after the file's base name is made current when found, for example
        // "people" for "/data/people.dbf".
        if (auto* tables = dynamic_cast<TPelListObject*>(item->FindByType(106, 1))) {
            if (TPelItemObject* table = tables->FindByFieldValue(QStringLiteral("name"), info.completeBaseName()))
                tables->SetCurrent(table);
        }
    }
}

} // namespace

// Arguments compare without case, but file names keep theirs. An option that needs a file does
// nothing when it is the last argument. For example, "-E run.txt -exit" runs run.txt and then sets
// ExitFlag.
void ProcessParameters(TPelApplication& app, const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments[i].toLower();
        const bool withFile = i + 1 < arguments.size();
        if (argument == QLatin1String("-e") && withFile) {
            const QString file = arguments[++i];
            QFile script(file);
            // A script that cannot be opened sets an error naming the file, and the remaining
            // arguments are still processed.
            if (!script.open(QIODevice::ReadOnly)) {
                app.Error.SetError(0, QStringLiteral("dbPel"), QStringLiteral("Default"), 2, file);
                continue;
            }
            // The script runs at once, before any later argument is looked at.
            TPelSourceScriptMaker maker(nullptr);
            maker.Application = &app;
            maker.SetSource(QString::fromUtf8(script.readAll()));
            maker.Run();
        } else if (argument == QLatin1String("-exit")) {
            app.ExitFlag = true;
        } else if (argument == QLatin1String("-open") && withFile) {
            OpenDatabase(app, arguments[++i]);
        }
    }
}

} // namespace beacon::objects
