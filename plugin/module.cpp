// The product module: the one library that hosts load. It puts the effect
// and its editor together: when the library is loaded it starts the frame
// and registers TKestrovan with its names, identifiers and editor form class;
// when it is unloaded it ends the frame. The effect and the editor know each
// other only through engine/editor_link.h; this is the one place that names
// both classes.
#include "editor/edit_form.h"
#include "engine/effect.h"
#include "frame/plugin_base.h"

namespace {

void RegisterKestrovan() {
    kestrovan::RegisterEffect("Kestrovan", "a vocal remover / isolator plug-in", "Kestrovan.htm",
                              "Kestrovan_Settings", "{3C7A90D2-5B14-4E8F-9A61-0D2E7F4B8C15}",
                              "{8F2D41B7-C6E0-4A93-B5D8-71E3A09C62F4}",
                              &kestrovan::ConstructEffect<kestrovan::TKestrovan>,
                              &kestrovan::platform::MakeForm<kestrovan::TKestrovanEditForm>);
}

struct LibraryLifetime {
    LibraryLifetime() {
        kestrovan::InitializeFrame();
        RegisterKestrovan();
    }
    ~LibraryLifetime() { kestrovan::FinalizeFrame(); }
};

const LibraryLifetime lifetime;

}  // namespace
