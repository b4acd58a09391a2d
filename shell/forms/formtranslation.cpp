/*
 * Collects the translatable captions and tooltips of a window's named objects and its grid column
 * headers, and writes such a set back onto a window. Each entry is keyed by component name and
 * property "Caption" or "Hint"; the helpers test the object's Qt type in a fixed order to read or
 * set the text. Applying looks each name up again among the window's children and falls back to
 * grid headers only for captions no child carries.
 */
#include "shell/forms/formtranslation.h"

#include "shell/controls/gridheaders.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <optional>

namespace beacon {

namespace {

const QString kCaption = QStringLiteral("Caption");
const QString kHint = QStringLiteral("Hint");

// The caption of a named object, or nothing for objects without one.
std::optional<QString> CaptionOf(QObject& object)
{
    // Objects of any other type yield nothing, so they get no entries at all, not even a hint.
    if (auto* label = qobject_cast<QLabel*>(&object))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(&object))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(&object))
        return group->title();
    if (auto* menu = qobject_cast<QMenu*>(&object))
        return menu->title();
    if (auto* action = qobject_cast<QAction*>(&object))
        return action->text();
    return std::nullopt;
}

void SetCaption(QObject& object, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(&object))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(&object))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(&object))
        group->setTitle(text);
    else if (auto* menu = qobject_cast<QMenu*>(&object))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(&object))
        action->setText(text);
}

QString HintOf(QObject& object)
{
    // Actions are not widgets, so they reach the second test.
    if (auto* widget = qobject_cast<QWidget*>(&object))
        return widget->toolTip();
    if (auto* action = qobject_cast<QAction*>(&object))
        return action->toolTip();
    return QString();
}

void SetHint(QObject& object, const QString& text)
{
    if (auto* widget = qobject_cast<QWidget*>(&object))
        widget->setToolTip(text);
    else if (auto* action = qobject_cast<QAction*>(&object))
        action->setToolTip(text);
}

QList<QObject*> NamedObjects(QWidget& window)
{
    QList<QObject*> named;
    for (QObject* object : window.findChildren<QObject*>()) {
        // Unnamed objects could not be found again when applying, and names starting "qt_" belong
        // to Qt's own internal children.
        if (!object->objectName().isEmpty() && !object->objectName().startsWith(QLatin1String("qt_")))
            named << object;
    }
    return named;
}

} // namespace

TFormTexts CollectFormTexts(QWidget& window, const QString& formName, const std::vector<TTvGrdHdrList*>& grids)
{
    TFormTexts texts;
    texts.name = formName;
    texts.caption = window.windowTitle();
    for (QObject* object : NamedObjects(window)) {
        const std::optional<QString> caption = CaptionOf(*object);
        if (!caption)
            continue;
        const bool button = qobject_cast<QAbstractButton*>(object) != nullptr;
        texts.texts.push_back({object->objectName(), kCaption, *caption, button});
        // The hint entry is added even when the tooltip is empty, so each captioned object gives
        // exactly two entries.
        texts.texts.push_back({object->objectName(), kHint, HintOf(*object), button});
    }
    for (const TTvGrdHdrList* list : grids) {
        // Null lists are skipped by the loop test; headers without a name are left out.
        for (int i = 0; list && i < list->Count(); ++i) {
            const TTvGrdHdr* header = list->At(i);
            if (!header->Name().isEmpty())
                texts.texts.push_back({header->Name(), kCaption, header->Caption(), false});
        }
    }
    return texts;
}

void ApplyFormTexts(QWidget& window, const TFormTexts& texts, const std::vector<TTvGrdHdrList*>& grids)
{
    // The title is set even when the stored caption is empty.
    window.setWindowTitle(texts.caption);
    for (const TFormText& text : texts.texts) {
        bool found = false;
        // Every child with this name is matched, so duplicated names all get the text.
        for (QObject* object : window.findChildren<QObject*>(text.component)) {
            found = true;
            if (text.property == kCaption)
                SetCaption(*object, text.value);
            else if (text.property == kHint)
                SetHint(*object, text.value);
        }
        // Hints for names no child has are dropped; captions go on to the grid headers, where each
        // header with the name is set.
        if (found || text.property != kCaption)
            continue;
        for (TTvGrdHdrList* list : grids) {
            for (int i = 0; list && i < list->Count(); ++i) {
                if (list->At(i)->Name() == text.component)
                    list->At(i)->SetCaption(text.value);
            }
        }
    }
}

} // namespace beacon
