/*
 * Gives the window buttons their menu behaviour: TDDButton pops a menu it does not own when
 * pressed, or, when split, only when the 16-pixel arrow strip at its right edge is pressed. It
 * paints the divider and arrow of that strip itself. TQDIButton hooks into the press through
 * MayDropDown to offer saving the record before the menu opens. TOBToolButton stays hidden until
 * SetAction gives it an action.
 */
#include "shell/controls/dropdownbuttons.h"

#include "base/errors.h"
#include "base/uiservices.h"
#include "paramrecords/paramrecord.h"
#include "records/recordbase.h"
#include "rights/recordrights.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace beacon {

const QString kWriteRightRefused = QStringLiteral("Nemáte dostatečná oprávnění pro zápis údajů");
const QString kSaveFirstQuestion =
    QStringLiteral("Nejdříve se musí data uložit?\r\nPřejete si uložit změny nyní?");

TDDButton::TDDButton(QWidget* parent) : QPushButton(parent) {}

TDDButton::TDDButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void TDDButton::DropDown()
{
    // m_menu is a QPointer, so a menu destroyed elsewhere reads as null here and nothing pops up.
    if (!m_menu)
        return;
    // One pixel left of the button, at its bottom edge.
    m_menu->popup(mapToGlobal(QPoint(-1, height())));
    update();
}

void TDDButton::SetSplit(bool split)
{
    m_split = split;
    update();
}

void TDDButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!m_split || !m_menu)
        return;
    QPainter painter(this);
    // For a button 100 pixels wide the divider sits at x = 84; for a height of 24 the arrow box is
    // 10 by 8 pixels at (87, 8).
    const int x = width() - kArrowWidth;
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(x, 4, x, height() - 5);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(x + 3, (height() - 8) / 2, kArrowWidth - 6, 8);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void TDDButton::mousePressEvent(QMouseEvent* event)
{
    // An unsplit button counts every point as the arrow, so any left press opens the menu.
    const bool onArrow = !m_split || event->position().x() >= width() - kArrowWidth;
    if (event->button() == Qt::LeftButton && isEnabled() && isVisible() && m_menu && onArrow) {
        setDown(false);
        if (MayDropDown())
            DropDown();
        // The base handler is not reached, so this press never becomes a click of the button.
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

bool TQDIButton::MayDropDown()
{
    // No question is asked when CheckSave is off, no record is set or the record has no unsaved
    // changes.
    if (!CheckSave || !params || !params->IsModified())
        return true;
    if (Ui().Ask(kSaveFirstQuestion, UiButtons::YesNo) != UiAnswer::Yes)
        return false;
    try {
        // A new record needs the right to create it, any other the right to write it.
        const QString right = params->IsNew() ? Right::Create : Right::Write;
        if (!params->HasRight(right))
            throw AbortError(kWriteRightRefused);
        if (!params->Connection())
            throw std::logic_error("a record saved by its button needs a connection");
        SaveInBracket(*params->Connection(), *params);
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
        return false;
    }
    return true;
}

TOBToolButton::TOBToolButton(QWidget* parent) : QToolButton(parent)
{
    hide();
}

void TOBToolButton::SetAction(QAction* action)
{
    // The previous action is removed first, so it is no longer linked to the button.
    if (defaultAction())
        removeAction(defaultAction());
    if (action) {
        setDefaultAction(action);
        show();
    } else {
        hide();
    }
}

} // namespace beacon
