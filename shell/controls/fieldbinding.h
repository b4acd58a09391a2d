#pragma once
// The link of a data-bound control to its field. A field has one change listener, so binding a
// control makes it the field's listener (the last control bound wins). The binding ends with the
// control: its handler goes quiet the moment the binding is destroyed, and a field freed before
// the control (its record freed, or CancelEdit putting the snapshot's fields back) is seen as gone
// instead of being touched. Nothing is ever called back on a dead control or a dead field.
#include "db/fields.h"

#include <functional>
#include <memory>

namespace beacon {

class TFieldBinding
{
public:
    using Handler = std::function<void(TZelField& field)>;

    TFieldBinding() = default;
    ~TFieldBinding() { Unbind(); }
    TFieldBinding(const TFieldBinding&) = delete;
    TFieldBinding& operator=(const TFieldBinding&) = delete;

    // Binds to the field (nullptr unbinds) and makes the handler its change listener.
    void Bind(TZelField* field, Handler onChange);
    // Stops listening: the field's listener is cleared when it is still this binding's.
    void Unbind();
    // The bound field while it exists; nullptr when none is bound or it is gone.
    TZelField* Field() const { return m_field.Get(); }

private:
    struct Listener;
    TZelFieldRef m_field;
    std::shared_ptr<Handler> m_handler;
};

// What the base forms ask of every data-bound control: write the shown text back into the field
// now (OK with a short cut leaves the focus where it is; false when the text was refused), and
// show the value without letting the user change it (a record the user may not write).
class TBoundControl
{
public:
    virtual ~TBoundControl() = default;
    virtual bool Commit() = 0;
    virtual void SetBoundReadOnly(bool readOnly) = 0;
};

} // namespace beacon
