#include "shell/controls/fieldbinding.h"

namespace beacon {

// The field's listener: calls the binding's handler while the binding lives. Its type lets the
// binding recognise its own listener when it unbinds.
struct TFieldBinding::Listener
{
    std::weak_ptr<Handler> handler;
    void operator()(TZelField& field) const
    {
        if (const std::shared_ptr<Handler> alive = handler.lock())
            (*alive)(field);
    }
};

void TFieldBinding::Bind(TZelField* field, Handler onChange)
{
    Unbind();
    if (!field)
        return;
    m_field = TZelFieldRef(field);
    m_handler = std::make_shared<Handler>(std::move(onChange));
    field->SetOnChange(Listener{m_handler});
}

void TFieldBinding::Unbind()
{
    if (TZelField* field = m_field.Get()) {
        const Listener* current = field->OnChange().target<Listener>();
        if (current && current->handler.lock() == m_handler)
            field->SetOnChange({});
    }
    m_field = TZelFieldRef();
    m_handler.reset();
}

} // namespace beacon
