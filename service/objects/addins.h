#pragma once
// The registry of add-ins and of action files.
//
// Add-ins are compiled into the program: a program registers each one it links (a definition with
// its extension handlers, viewers and initialisation) with RegisterAddin, and LoadLibrary makes a
// registered add-in live by its name. Nothing is ever loaded from a folder: a name that no
// compiled-in add-in has is refused with a log line.
//
// Action files are XML files of an actions folder: under the document element an element
// "Actions" with one "Action" per script item, each with the elements name, typeobject,
// cancreateto, scriptfilename, caption, description, icon, state, creator, email, web, datadd, its
// nested "Children" (more "Action" elements) and its "Breaks" ("Line" elements). They are read
// into script items (TPelObjectScriptItem) and written back in the same structure.
#include "objectframework.h"
#include "scripts.h"
#include "xml/xmldocument.h"

#include <QDomElement>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace beacon::objects {

// A viewer an add-in offers for an object type (a window in a program with windows).
class TPelViewer
{
public:
    virtual ~TPelViewer();
    QString RegisteredName;
    QVariant Argument;
};

struct TPelExtensionRegistration
{
    QString name; // compared lower-cased
    std::function<bool(const TPelObject& object)> accepts;
    std::function<std::unique_ptr<TPelExtension>(TPelObject& object)> create;
};

struct TPelViewerRegistration
{
    int objectType = 0;
    QString name;
    std::function<std::unique_ptr<TPelViewer>(TPelObject* owner)> create;
};

// A compiled-in add-in.
struct TPelAddinDefinition
{
    QString fileName; // the name it is loaded by ("pelmail.bpl" ...), compared without regard to case
    int major = 0, minor = 0, build = 0; // 0.0.0: no version
    std::vector<TPelExtensionRegistration> extensions;
    std::vector<TPelViewerRegistration> viewers;
    std::function<void(TPelApplication& app)> initialize;
};

// One live add-in.
struct TPelLibrary
{
    int number = 0;
    QString fileName;
    QString version; // empty without a version
    const TPelAddinDefinition* definition = nullptr;
};

class TPelObjectScriptList;

// A script item of an action file: a script maker with children.
class TPelObjectScriptItem : public TPelScriptMaker
{
public:
    explicit TPelObjectScriptItem(TPelObject* owner);
    ~TPelObjectScriptItem() override;

    TPelObjectScriptList& Children();
    // Reads the fields, children and breaks from an "Action" element; a value its field cannot
    // take leaves the field as it was.
    void ReadXML(const QDomElement& action);
    // Appends an "Action" element with the same structure to the element.
    void WriteXML(QDomElement& into);
    // A name, a caption and (with state bit 0 clear) a script file name are needed: each missing
    // one sets its error ("macro_name_filled", "macro_caption_filled", "macro_script_filled") and
    // stops the edit.
    bool EndEdit() override;

private:
    std::unique_ptr<TPelObjectScriptList> m_children;
};

class TPelObjectScriptList : public TPelListObject
{
public:
    using TPelListObject::TPelListObject;
    TPelItemObject* NewItem() override;
    TPelObjectScriptItem* Script(int index) const;
    // The first script item of that name (without regard to case); nullptr when none.
    TPelObjectScriptItem* FindByName(const QString& name) const;
    // Reads every "Action" element of the element (an "Actions" or "Children" element).
    void ReadXML(const QDomElement& element);
    void WriteXML(QDomElement& into);
};

// One action file.
class TPelFileScriptItem : public TPelItemObject
{
public:
    explicit TPelFileScriptItem(TPelObject* owner);
    ~TPelFileScriptItem() override;

    TWRMainXML Document;
    TPelObjectScriptList& Scripts() { return *m_scripts; }

    // Reads the file (AbortError when it cannot be read or is not XML); the scripts are rebuilt.
    void LoadFile(const QString& fileName);
    // The same from bytes (what the fuzz target feeds).
    void LoadBytes(const QByteArray& bytes);
    // Writes the scripts back into the document (replacing its "Actions") and saves the file.
    void SaveFile();
    // The document's text with the scripts written back, without saving.
    QString ToXML();

private:
    void ReadDocument();
    void WriteDocument();
    std::unique_ptr<TPelObjectScriptList> m_scripts;
};

// The script items of one object type, gathered from every action file (not owned).
using TPelScriptReferenceList = std::vector<TPelObjectScriptItem*>;

class TPelFileScriptList : public TPelListObject
{
public:
    using TPelListObject::TPelListObject;
    TPelItemObject* NewItem() override;
    // One item per "*.xml" of the folder; a file that cannot be read is logged and skipped.
    void LoadFolder(const QString& folder);
    TPelFileScriptItem* File(int index) const;
    // The top-level script items whose "typeobject" is the type.
    const TPelScriptReferenceList& ScriptsOfType(int objectType);
    // The script of an event for an object type: the script named as the event in the "Events"
    // script item of that type; nullptr when none.
    TPelObjectScriptItem* EventScript(int objectType, const QString& event);

private:
    std::map<int, TPelScriptReferenceList> m_byType;
};

class TPelLibraryList
{
public:
    TPelLibraryList();
    ~TPelLibraryList();
    TPelLibraryList(const TPelLibraryList&) = delete;
    TPelLibraryList& operator=(const TPelLibraryList&) = delete;

    TPelApplication* Application = nullptr; // for log lines and settings; may be empty
    TPelFileScriptList FileScripts{nullptr};
    std::function<void(const QString& fileName, TPelLibrary& library)> OnLibraryLoaded;
    std::function<void()> OnBeforeInit;

    // Makes an add-in known to the program (call at start-up, once per compiled-in add-in).
    void RegisterAddin(TPelAddinDefinition definition);
    const std::vector<std::unique_ptr<TPelLibrary>>& Libraries() const { return m_libraries; }

    // Makes the compiled-in add-in of that name live; nullptr (with a log line) when no compiled-in
    // add-in has the name.
    TPelLibrary* LoadLibrary(const QString& fileName);
    // Every compiled-in add-in whose name matches the wildcard mask, except "peladdin.bpl"; then
    // InitializeAll.
    void LoadAll(const QString& mask, const QStringList& arguments = {});
    // Reads the action files, then runs every add-in's initialisation, then ProcessParameters.
    void InitializeAll(const QStringList& arguments = {});
    void UnloadLibrary(const QString& fileName);
    // The handler of the first live extension registration of that name.
    std::unique_ptr<TPelExtension> CreateByName(const QString& name, TPelObject& object);
    // The viewer of the first live viewer registration of the type; AbortError when none.
    std::unique_ptr<TPelViewer> CreateViewer(TPelObject* owner, int objectType, const QVariant& argument);
    // Every live extension registration, in the order of the libraries.
    std::vector<const TPelExtensionRegistration*> Extensions() const;

private:
    void Log(const QString& key, const QVariantList& values = {});
    std::vector<TPelAddinDefinition> m_compiledIn;
    std::vector<std::unique_ptr<TPelLibrary>> m_libraries;
    int m_numbers = 0;
};

// The registry of the process.
TPelLibraryList& ProcessLibraries();

// Works through a framework application's command line: "-e" and a file runs the file's text as a
// script, "-exit" sets the exit flag, "-open" and a database file adds a connection item to the
// project "connections". Other arguments are skipped.
void ProcessParameters(TPelApplication& app, const QStringList& arguments);

} // namespace beacon::objects
