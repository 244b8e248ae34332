#pragma once
// Access keys: Alt and the letter that a button's caption underlines ("&Salva")
// press that button, as Qt's buttons do by themselves; Alt on a letter that
// two buttons of a window underline moves the focus from one to the other and
// presses neither. What Qt leaves to the focused control is any other
// Alt+letter, which a text box would type as a plain letter.

namespace ui {

// From now on, in the program's windows (ui::Form), a key pressed with Alt and
// without Ctrl that presses no button types nothing into the focused control.
// Once for the whole program: every window's constructor calls it.
void keepAltLettersFromTyping();

} // namespace ui
