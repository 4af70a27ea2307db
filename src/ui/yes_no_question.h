// The wait for the answer to a question already on screen: one key means
// yes, another no, and every other key is ignored.
#pragma once

namespace trovian {

// Reads keys until KeyCode is yesKey (true) or noKey (false).
bool AwaitAnswer(int yesKey, int noKey);

// y or n; ReadKey lower-cases, so Y and N count too.
bool AwaitYesNo();

}  // namespace trovian
