// The form's side of its link with the effect (engine/editor_link.h): the
// effect connects and disconnects itself, and has the form show its values,
// which the form reads back from it.
#include "editor/edit_form.h"

namespace kestrovan {

void TKestrovanEditForm::ShowParameter(const TEditedEffect& effect, std::int32_t index) {
    SetParameterValue(index, effect.EditedParameter(index));
}

}  // namespace kestrovan
