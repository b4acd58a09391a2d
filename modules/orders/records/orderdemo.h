#pragma once
// Demo orders, panels and their links for a demo database.
namespace beacon {

class TZelDBModel;

// Three orders of the firm (type 4), two billboard orders (type 3) with expenses and three panels
// linked to the billboard orders and to the firm's orders (which the main window's "Zakázky"
// lists), owned by the user; nothing when orders are there already or no organisation exists.
// Whether anything was added.
bool FillOrderDemo(TZelDBModel& connection, int owner);

} // namespace beacon
