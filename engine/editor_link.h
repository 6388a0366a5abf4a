// What the effect and an editor form know of each other: each side sees the
// other only through one of these two small interfaces, so the effect needs
// no editor to build and the editor no effect class. The product module puts
// the two together when it registers the effect with its form class.
//
// The road of a value: when the host connects a form, the effect tells the
// form it is connected and has it show every parameter; when the host sets a
// parameter, the effect has the form show that one. The form reads each value
// back from the effect. When the user changes a control, the form asks the
// effect to apply the editor's values, and the effect takes all 16 from the
// form it is linked to.
//
// Threads: all calls come from the host's user-interface thread (the thread
// that serves the form's window). Nothing here locks.
#pragma once

#include <cstdint>

namespace kestrovan {

// The editor's view of the effect it edits.
class TEditedEffect {
public:
    // The stored value of parameter Index (0 to 15).
    virtual float EditedParameter(std::int32_t index) const = 0;
    // Takes the 16 values of the linked form into the parameters, without
    // showing them back in the form. Does nothing while the effect is itself
    // pushing its values into the form (most form values are then still the
    // older ones), and nothing when no form is linked.
    virtual void ApplyEditorValues() = 0;

protected:
    ~TEditedEffect() = default;
};

// The effect's view of a form that shows its parameters.
class TParameterView {
public:
    // Effect is now the one this form edits (not owned).
    virtual void ConnectEffect(TEditedEffect* effect) = 0;
    // Effect is being freed: a form that edits it forgets it, so that no
    // later change reaches freed memory.
    virtual void DisconnectEffect(const TEditedEffect* effect) = 0;
    // Shows parameter Index (0 to 15) as Effect holds it.
    virtual void ShowParameter(const TEditedEffect& effect, std::int32_t index) = 0;
    // The form's own value of parameter Index (0 to 15); 1 or 0 for a switch.
    virtual float EditorValue(std::int32_t index) const = 0;

protected:
    ~TParameterView() = default;
};

}  // namespace kestrovan
