#pragma once
// The class registry: records, lists and windows are made by object type, never by a class the calling code names.
// Each library that defines such classes offers a register function (RegisterCoreClasses here)
// that the program's `main` calls before anything else: static registrar objects would be dropped
// by the linker when they sit in static libraries. The registry keys each class by its lower-cased
// name; the first class registered under a name wins.
//
// Construction is two-phase: a factory constructs the object, then runs its virtual set-up
// (Create(owner)), because a constructor cannot reach a derived class's overrides.
//
// Windows are reached through TKOBWindow / TKOBItemWindow, which the shell's base forms implement;
// core links no widgets.
//
// Object types and table codes (set by each record class's constructor). Several object types share
// table `evizak` (code 3). Code 14 is shared by the organisation tree (`evitre`) and the calendars
// (`evical`): stored data relies on it.
//
//   type  table   code  list class                 record class
//   3     evizak  3                                TQDMevizakItem
//   4     evizak  3     TTVMevizakList             TTVMevizakItem
//   22    evipro  2                                TQDMeviproItem
//   40    penden  4     TQDMpendenList             TQDMpendenItem
//   50    evifak  5     TQDMevifakList             TQDMevifakItem
//   60    fakpol  6     TQDMfakpolList             TQDMfakpolItem
//   70    eviorg  7     TQDMeviorgList             TQDMeviorgItem
//   80    evikon  8     TQDMevikonList             TQDMevikonItem
//   90    evipos  9     TQDMeviposList             TQDMeviposItem
//   91    conpop  10    TQDMconpopList             TQDMconpopItem
//   100   evihim  11    TQDMevihimList             TQDMevihimItem
//   110   evizak  3     TWUDevizakList             TWUDevizakItem
//   120   zakfin  12    TWUDzakfinList             TWUDzakfinItem
//   125   finodp  13    TWUDfinodpList             TWUDfinodpItem
//   200   evitre  14    TRQMEvitreList             TRQMevitreItem
//   220   evizak  3     TRQMEvizakMontazList       TRQMEvizakMontazItem
//   230   evizak  3     TRQMEvizakReklamaceList    TRQMEvizakReklamaceItem
//   240   evimon  17    TRQMEvimonList             TRQMEvimonItem
//   300   evipar  18    TQDMEviparList             TQDMEviparItem
//   1000  evical  14    TKobEvicalList             TKobEvicalItem
//   1010  calitm  15    TKobCalitmList             TKobCalitmItem
//   1020  calvie  18    TKobCalvieList             TKobCalvieItem
#include "records/recordbase.h"

#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace beacon {

class TQDMParametryItem;
class TKOBWindow;

// The results of a modal window.
namespace ModalResult {
inline constexpr int None = 0;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
// The window closed with OK, but what OK asks for did not happen (the save failed and was rolled
// back, or the right was missing): callers that test for Ok do not take it for a success.
inline constexpr int Abort = 3;
} // namespace ModalResult

// ------------------------------------------------------------------------------------------------
// Windows

// A window of the shell as the record core sees it.
class TKOBWindow
{
public:
    virtual ~TKOBWindow();
    // The set-up that follows construction; the owner may be none.
    virtual void Create(TKOBWindow* owner);
    // The window's non-critical error box.
    virtual void ShowError(const QString& message) = 0;
    // Shows the window modally and returns its ModalResult.
    virtual int ShowModal() = 0;
};

// A record window.
class TKOBItemWindow : public TKOBWindow
{
public:
    // Hands the window the record it shows and edits (the caller keeps it).
    virtual void SetItem(TSQLItemObject* item) = 0;
    // Enables or disables the window's OK action.
    virtual void SetOkEnabled(bool enabled) = 0;
};

// A list window.
class TKOBListWindow : public TKOBWindow
{
public:
    // Hands the window the list it shows (the caller keeps it).
    virtual void SetList(TSQLListObject* list) = 0;
};

// ------------------------------------------------------------------------------------------------
// The class registry

enum class TClassKind { Record, List, ItemWindow, ListWindow };

// One registered class: its name as registered and a factory of its kind.
struct TClassRef
{
    QString Name;
    TClassKind Kind = TClassKind::Record;
    // Records and lists: constructs the object and runs Create(owner).
    std::function<std::unique_ptr<TSQLObject>(TSQLObject* owner)> NewObject;
    // Windows: constructs the window and runs Create(owner).
    std::function<std::unique_ptr<TKOBWindow>(TKOBWindow* owner)> NewWindow;
};

// The process-wide registry (TMyClasses). Registration happens in `main` before any other thread
// runs; look-ups may then come from any thread.
class TMyClasses
{
public:
    static TMyClasses& Instance();

    // Appends the class. A name registered before keeps its first class.
    void Register(TClassRef ref);
    // The class whose name equals the name case-insensitively, or nullptr.
    const TClassRef* FindClass(const QString& name) const;
    // The class of that name; AbortError naming it when none is registered.
    const TClassRef& GetClass(const QString& name) const;
    int Count() const { return static_cast<int>(m_classes.size()); }
    // The classes in registration order.
    const TClassRef& Item(int index) const { return *m_classes.at(static_cast<size_t>(index)); }

private:
    std::vector<std::unique_ptr<TClassRef>> m_classes;
};

// Registers a record or list class (T derives from TSQLItemObject or TSQLListObject).
template <class T>
void RegisterObjectClass(const QString& name)
{
    TClassRef ref;
    ref.Name = name;
    ref.Kind = std::is_base_of_v<TSQLListObject, T> ? TClassKind::List : TClassKind::Record;
    static_assert(std::is_base_of_v<TSQLItemObject, T> || std::is_base_of_v<TSQLListObject, T>);
    ref.NewObject = [](TSQLObject* owner) -> std::unique_ptr<TSQLObject> {
        auto object = std::make_unique<T>();
        object->Create(owner);
        return object;
    };
    TMyClasses::Instance().Register(std::move(ref));
}

// Registers a window class (T derives from TKOBItemWindow or TKOBListWindow).
template <class T>
void RegisterFormClass(const QString& name)
{
    static_assert(std::is_base_of_v<TKOBItemWindow, T> || std::is_base_of_v<TKOBListWindow, T>);
    TClassRef ref;
    ref.Name = name;
    ref.Kind = std::is_base_of_v<TKOBItemWindow, T> ? TClassKind::ItemWindow : TClassKind::ListWindow;
    ref.NewWindow = [](TKOBWindow* owner) -> std::unique_ptr<TKOBWindow> {
        auto window = std::make_unique<T>();
        window->Create(owner);
        return window;
    };
    TMyClasses::Instance().Register(std::move(ref));
}

// The record and list classes of the record core (the extra parameters, object type 300).
void RegisterCoreClasses();

} // namespace beacon
