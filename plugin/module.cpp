// The library unit: links the units into the one module and runs their
// initialisation when it is loaded (the frame first, then the effect unit,
// which registers the effect) and their finalisation when it is unloaded.
#include "frame/plugin_base.h"

namespace kestrovan {
void InitializeEffectUnit();
}

namespace {

struct LibraryLifetime {
    LibraryLifetime() {
        kestrovan::InitializeFrame();
        kestrovan::InitializeEffectUnit();
    }
    ~LibraryLifetime() { kestrovan::FinalizeFrame(); }
};

const LibraryLifetime lifetime;

}  // namespace
