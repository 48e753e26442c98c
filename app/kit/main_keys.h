#pragma once
// The keys every screen shares.
namespace orvane {

// Enter and Return press the focused push or tool button, wherever it is: Qt on Linux presses
// only a dialog's default or auto-default buttons with them, and hands the key on to the dialog,
// which then presses its default button instead of the one the user is on. A tool button with a
// menu of its own opens the menu. Check boxes keep Space.
//
// Up and Down move the focus from a card of a list to the previous or next card (in reading order
// in a grid), Home and End to the first and last, and scroll it into view: a card is a widget
// with the "card" property, the list the scroll area around it, and the focus goes to the card
// itself or, when the card does not take it, to its first control. Only a card or a button in one
// gives up these keys; fields keep them. Installing the rules again does nothing.
void installKeyRules();

// The property that exempts a button from the rule, for a dialog that answers its keys itself:
// the update offer, where Enter can never restart the program.
inline constexpr const char* enterGoesToDefault = "orvaneEnterGoesToDefault";

}  // namespace orvane
