// The effect's registration with the frame, the same in every binary that
// carries the effect: its names, class identifiers and class, and the
// editor form class that the binary brings, or none.
#pragma once

#include "platform/form_types.h"

namespace kestrovan {

// Registers TKestrovan with EditorClass as its editor form; null for a
// binary without the editor, whose editor entry points then hand out no
// form.
void RegisterKestrovan(platform::TFormClass editorClass);

// The binary's lifetime as the frame needs it: the frame started and the
// effect registered when the binary loads, the frame ended when it unloads.
// A binary defines one such object at namespace scope.
class TRegisteredKestrovan {
public:
    explicit TRegisteredKestrovan(platform::TFormClass editorClass);
    ~TRegisteredKestrovan();
    TRegisteredKestrovan(const TRegisteredKestrovan&) = delete;
    TRegisteredKestrovan& operator=(const TRegisteredKestrovan&) = delete;
};

}  // namespace kestrovan
