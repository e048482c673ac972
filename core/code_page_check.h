// Whether the program runs in the code page its own texts are in. A Windows
// program asks for it in its manifest, which older systems ignore; there the
// dialog's Japanese would show as '?'. The native program picks its code
// page itself and always passes.
#pragma once

// False after a box, in Japanese and English, that says what happened and
// what to do: the program then ends.
bool runsInOwnCodePage();
