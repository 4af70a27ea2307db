// The add form: one new item, field after field, appended to the data file.
#pragma once

namespace trovian {

// Runs the form to its end. Esc leaves it through the Esc handler, with
// nothing written.
void RunAddForm();

}  // namespace trovian
