/*
 * Hands the frame the effect's fixed names, identifiers and construction function, passing the
 * binary's editor class through, between starting and ending the frame.
 */
#include "plugin/registration.h"

#include "engine/effect.h"
#include "frame/plugin_base.h"

namespace kestrovan {

void RegisterKestrovan(platform::TFormClass editorClass) {
    RegisterEffect("Kestrovan", "a vocal remover / isolator plug-in", "Kestrovan.htm", "Kestrovan_Settings",
                   "{3C7A90D2-5B14-4E8F-9A61-0D2E7F4B8C15}", "{8F2D41B7-C6E0-4A93-B5D8-71E3A09C62F4}",
                   &ConstructEffect<TKestrovan>, editorClass);
}

TRegisteredKestrovan::TRegisteredKestrovan(platform::TFormClass editorClass) {
    // The frame is started first, because the registration that follows is made with it.
    InitializeFrame();
    RegisterKestrovan(editorClass);
}

TRegisteredKestrovan::~TRegisteredKestrovan() { FinalizeFrame(); }

}  // namespace kestrovan
